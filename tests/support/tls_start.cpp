/*
 * Starts a TLS client handshake over an existing VNetFraming: it installs a VNetSSLFraming filter,
 * sends Schannel's first handshake token through it, and waits for the filter's handshake event.
 * The security function table is loaded into g_pSecurityInterface on first use. One client
 * credential is acquired per process and copied into each filter. The framing gets an added
 * reference and the caller, through filterOut, optionally another; the creating reference is
 * dropped before returning.
 */
#include "tests/support/tls_start.h"

namespace {

// Plain client credentials: Schannel's defaults check the server's certificate against
// the name the context is made for.
bool Credentials(CredHandle& credentials)
{
    // Function-local statics are initialised once; the status is kept as well, so a failed
    // acquisition is never retried, and every filter shares the same credential handle.
    static CredHandle s_credentials;
    static SECURITY_STATUS s_status = [] {
        SCHANNEL_CRED settings = {};
        settings.dwVersion = SCHANNEL_CRED_VERSION;
        TimeStamp expiry;
        return g_pSecurityInterface->AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W),
                                                               SECPKG_CRED_OUTBOUND, nullptr, &settings,
                                                               nullptr, nullptr, &s_credentials, &expiry);
    }();
    credentials = s_credentials;
    return s_status == SEC_E_OK;
}

} // namespace

LONG StartTls(VNetFraming& framing, const wchar_t* serverName, VNetSSLFraming** filterOut, DWORD timeout)
{
    if (!g_pSecurityInterface)
        g_pSecurityInterface = InitSecurityInterfaceW();
    if (!g_pSecurityInterface)
        return SEC_E_INTERNAL_ERROR;
    // The new filter's first reference belongs to this function and is released at the end on
    // every path.
    VNetSSLFraming* filter = new VNetSSLFraming(&framing);
    if (!Credentials(filter->m_hCredentials)) {
        Release(filter);
        return SEC_E_NO_CREDENTIALS;
    }
    // A null name becomes an empty target name.
    filter->m_strTargetName = serverName ? serverName : L"";
    // The framing's own reference, taken before it is handed the filter.
    AddRef(filter);
    framing.SetFilter(filter);
    if (filterOut) {
        AddRef(filter);
        *filterOut = filter;
    }

    // Handshaking before the first message goes, so the server's answer finds the filter
    // ready for it.
    filter->m_nState = TlsHandshaking;
    SecBuffer output = {0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outputDesc = {SECBUFFER_VERSION, 1, &output};
    ULONG attributes = 0;
    TimeStamp expiry;
    const ULONG requirements = ISC_REQ_REPLAY_DETECT | ISC_REQ_SEQUENCE_DETECT | ISC_REQ_CONFIDENTIALITY |
                               ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_EXTENDED_ERROR | ISC_REQ_STREAM;
    // The first call passes no context and no input token; SEC_I_CONTINUE_NEEDED is the only
    // accepted result, and any other status that is not a failure code is reported as
    // SEC_E_INTERNAL_ERROR.
    SECURITY_STATUS status = g_pSecurityInterface->InitializeSecurityContextW(
        &filter->m_hCredentials, nullptr, const_cast<SEC_WCHAR*>(filter->m_strTargetName.c_str()),
        requirements, 0, SECURITY_NATIVE_DREP, nullptr, 0, &filter->m_hContext, &outputDesc, &attributes,
        &expiry);
    LONG result = 0;
    if (status != SEC_I_CONTINUE_NEEDED) {
        filter->m_nState = TlsFailed;
        result = FAILED(status) ? status : SEC_E_INTERNAL_ERROR;
    } else if (filter->SendToken(output.pvBuffer, output.cbBuffer) != 0) {
        filter->m_nState = TlsFailed;
        result = SEC_E_INTERNAL_ERROR;
    }
    // ISC_REQ_ALLOCATE_MEMORY makes Schannel allocate the token, so it is freed here whether or
    // not sending it succeeded.
    if (output.pvBuffer)
        g_pSecurityInterface->FreeContextBuffer(output.pvBuffer);
    if (result == 0) {
        // The rest of the handshake runs as the server's answers arrive through the framing; the
        // event being set is not taken as success on its own, and IsEstablished decides.
        if (WaitForSingleObject(filter->m_hEventHandshake, timeout) != WAIT_OBJECT_0)
            result = WAIT_TIMEOUT;
        else if (!filter->IsEstablished())
            result = SEC_E_INVALID_TOKEN;
    }
    // On failure the filter stays installed on the framing, with its state left as the filter set
    // it.
    Release(filter);
    return result;
}
