#ifndef SETTINGS_XML_SETTINGS_H
#define SETTINGS_XML_SETTINGS_H

#include "settings/plain_critical_section.h"
#include "settings/strings.h"
#include "settings/xml_settings_content.h"

// An XML settings file: the content of CXmlSettingsContent, the file it is loaded from and
// saved to (named by a wide string), and a lock for callers that share one document
// between threads. No operation takes the lock itself.
class CXmlSettings : public CXmlSettingsContent
{
public:
    CXmlSettings();
    // These load the file; a failed load shows only in the error state.
    explicit CXmlSettings(const std::wstring& fileName);
    explicit CXmlSettings(int docType);
    CXmlSettings(int docType, const std::wstring& fileName);
    ~CXmlSettings() override;

    // A non-empty name replaces the document's file name. Load replaces the content with
    // the file's, unless the file cannot be read (content unchanged) or the text is one
    // the XML probe refuses (content emptied); both leave the error state set.
    bool Load();
    bool Load(VString fileName);
    // Puts the declaration first and writes the document: the old file is replaced only
    // once the whole new one is written and Load reads it back the same (ReadsBackSame), so
    // a failed save (false) leaves it as it was. A document whose file would read back
    // different is refused. When Save returns true, every reader gives the same answer
    // after a load of the file as before, but for what a reload changes by design, in
    // plain texts, as TinyXML reads them:
    // - blanks at their start and end go, each run of blanks inside them becomes one, and
    //   the marks U+FEFF, U+FFFE and U+FFFF at their start go (line breaks and tabs stay:
    //   they are written as references);
    // - plain texts side by side become one text, which the readers then read whole;
    // - a text that condenses to nothing is gone, and its element reads as an empty value.
    bool Save();
    bool Save(VString fileName);

    // Enters and leaves the document's lock; always true.
    bool Lock();
    bool Unlock();

private:
    PlainCriticalSection m_lock;
    VString m_strFileName;
};

#endif
