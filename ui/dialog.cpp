/*
 * Modeless dialogs built from templates. Create holds the object in a creation scope while
 * CreateDialogParamW runs with UiDialogProc as the dialog procedure. That procedure binds the new
 * handle to the object at its first message and handles only WM_INITDIALOG, calling OnInitDialog.
 * OnInitDialog runs UpdateData(FALSE), and so DoDataExchange, where DDX_Control binds controls.
 * OnCmdMsg then routes commands: OK and Cancel destroy the dialog, and others go to the owner's
 * object, then to the application.
 */
#include "ui/dialog.h"

#include "ui/app.h"

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // Already-bound controls are skipped, so repeated UpdateData calls do not subclass twice.
    if (!control.m_hWnd) {
        control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
    }
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

BOOL CDialog::Create(UINT templateId, CWnd* parentOrOwner)
{
    // A second Create on a live dialog fails and changes nothing.
    if (m_hWnd) {
        return FALSE;
    }
    m_nIDTemplate = templateId;
    // Null keeps the parent given at construction.
    if (parentOrOwner) {
        m_pParentWnd = parentOrOwner;
    }
    EnsureCommonControls();
    // Must exist before CreateDialogParamW, because the dialog's first messages arrive during that
    // call and need the pending object to bind.
    CreationScope scope(this);
    ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId),
                         m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, UiDialogProc, 0);
    // Success is judged by whether binding set m_hWnd, not by the return value of
    // CreateDialogParamW.
    return m_hWnd != nullptr;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx = {this, saveAndValidate};
    DoDataExchange(&dx);
    // Always TRUE; no exchange here reports a validation failure.
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    DestroyWindow();
}

void CDialog::OnCancel()
{
    DestroyWindow();
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    const bool keyboard = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
    const bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
    // Other messages, e.g. WM_TIMER, fall through to normal translation and dispatch.
    if (!m_hWnd || (!keyboard && !mouse)) {
        return FALSE;
    }
    return ::IsDialogMessageW(m_hWnd, msg);
}

BOOL CDialog::OnCmdMsg(UINT id, int code)
{
    if (code == 0 && id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (code == 0 && id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    if (CWnd::OnCmdMsg(id, code)) {
        return TRUE;
    }
    // Only commands travel on; control notifications stay with the dialog.
    if (code != 0) {
        return FALSE;
    }
    // For a top-level dialog GetParent gives the owner, so a command in a dialog owned by a frame
    // reaches that frame's OnCmdMsg before the application's.
    CWnd* owner = FromHandlePermanent(::GetParent(m_hWnd));
    if (owner && owner->OnCmdMsg(id, code)) {
        return TRUE;
    }
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(id, code) : FALSE;
}

INT_PTR CALLBACK UiDialogProc(HWND window, UINT message, WPARAM, LPARAM)
{
    // The first message from the dialog class (WM_SETFONT, or WM_INITDIALOG itself) binds
    // the dialog under creation; from then on its messages reach WindowProc first.
    CWnd* wnd = CWnd::FromHandlePermanent(window);
    if (!wnd) {
        wnd = CWnd::BindPendingWindow(window);
    }
    auto* dialog = dynamic_cast<CDialog*>(wnd);
    // FALSE leaves every other message to the dialog class's default processing.
    if (!dialog || message != WM_INITDIALOG) {
        return FALSE;
    }
    // An exception from OnInitDialog is stopped here and answered as FALSE, so it never leaves the
    // dialog procedure.
    try {
        return dialog->OnInitDialog();
    } catch (...) {
        return FALSE;
    }
}
