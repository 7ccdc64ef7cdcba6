#include "settings/xml_settings.h"

#include "settings/file_replace.h"
#include "settings/unique_file.h"
#include "settings/xml_readback.h"
#include "settings/xml_settings_text.h"

#include <cerrno>
#include <cstdio>

namespace {

enum class FileRead
{
    Whole,
    // No file at the name (no such file or folder), or no name.
    Missing,
    // A file is there, but it could not be opened or read.
    Failed
};

FileRead ReadWholeFile(const std::wstring& fileName, std::string& bytes)
{
    if (fileName.empty()) {
        return FileRead::Missing;
    }
    errno = 0;
    const UniqueFile file(_wfopen(fileName.c_str(), L"rb"));
    if (!file) {
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    }
    char chunk[65536];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) {
        bytes.append(chunk, read);
    }
    return std::ferror(file.get()) ? FileRead::Failed : FileRead::Whole;
}

} // namespace

CXmlSettings::CXmlSettings() = default;

CXmlSettings::CXmlSettings(const std::wstring& fileName)
{
    Load(fileName);
}

CXmlSettings::CXmlSettings(int docType) : CXmlSettingsContent(docType) {}

CXmlSettings::CXmlSettings(int docType, const std::wstring& fileName) : CXmlSettingsContent(docType)
{
    Load(fileName);
}

CXmlSettings::~CXmlSettings() = default;

bool CXmlSettings::Load()
{
    return Load(VString());
}

bool CXmlSettings::Load(VString fileName)
{
    if (!fileName.empty()) {
        m_strFileName = fileName;
    }
    std::string bytes;
    const FileRead read = ReadWholeFile(m_strFileName, bytes);
    if (read != FileRead::Whole) {
        SetDocumentError(*this, TiXmlBase::TIXML_ERROR_OPENING_FILE);
        // The content stays as it was; a file that is there but was not read is no match for it.
        if (read == FileRead::Failed) {
            m_nFailedLoadError = ErrorId();
        }
        return false;
    }
    const bool whole = ReadSettingsText(*this, bytes);
    // A file with nothing in it has nothing to lose.
    m_nFailedLoadError = whole || ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY ? 0 : ErrorId();
    return whole;
}

bool CXmlSettings::Save()
{
    return Save(VString());
}

bool CXmlSettings::Save(VString fileName)
{
    if (!fileName.empty()) {
        m_strFileName = fileName;
    }
    if (m_nFailedLoadError != 0) {
        // The load's error says why; set again, without its place, only when the caller has
        // cleared it since.
        if (ErrorId() != m_nFailedLoadError) {
            SetDocumentError(*this, m_nFailedLoadError);
        }
        return false;
    }
    PutDeclarationFirst(*this);
    if (m_strFileName.empty()) {
        return false;
    }
    // A tree built through TinyXML's own interface can hold what Load refuses (too deep a
    // nesting, a name that is no XML name) or reads back different (a comment holding "-->",
    // a CDATA text holding "]]>"); such a file does not replace the old one.
    return WriteFileReplacing(
        m_strFileName, [this](std::FILE* file) { return SaveFile(file); },
        [this](const std::wstring& written) {
            std::string bytes;
            return ReadWholeFile(written, bytes) == FileRead::Whole && ReadsBackSame(*this, bytes);
        });
}

void CXmlSettings::Clear()
{
    CXmlSettingsContent::Clear();
    m_nFailedLoadError = 0;
}

bool CXmlSettings::Lock()
{
    m_lock.Enter();
    return true;
}

bool CXmlSettings::Unlock()
{
    m_lock.Leave();
    return true;
}
