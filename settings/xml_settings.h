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
    // the file's. A file that cannot be opened or read leaves the content as it was (one
    // that does not exist yet is no fault: a document built and saved there makes it). A
    // failed load is a text that does not parse, which leaves what the parser read before
    // its error (an empty file is one too), or one the XML probe refuses, which leaves the
    // document empty: then the error state says why, and Save refuses until Clear or a
    // successful Load, for what the document holds is at most part of the file.
    bool Load();
    bool Load(VString fileName);
    // Refused (false) while the document holds what a failed load left; the error state
    // then holds that load's error. Otherwise it puts the declaration first and writes the
    // document: the old file is replaced only once the whole new one is written and Load
    // reads it back the same (ReadsBackSame), so a failed save (false) leaves it as it was,
    // and the file keeps its access list and attributes (WriteFileReplacing).
    // A document whose file would read back different is refused. When Save returns true,
    // every reader gives the same answer after a load of the file as before, but for what a
    // reload changes by design in plain texts, as TinyXML reads them:
    // - blanks at their start and end go, each run of blanks inside them becomes one, and
    //   the marks U+FEFF, U+FFFE and U+FFFF at their start go; line breaks and tabs are
    //   written as references and stay;
    // - plain texts side by side become one text, which the readers then read whole;
    // - a text that is then empty or white space only (blanks, tabs, line breaks) is gone,
    //   and its element reads as one without a text: GetValue gives the empty text, and
    //   xml_child_values.h says what its readers give (an entry without a text is skipped,
    //   a number read with a default gives the default). Where the readers would read
    //   something else in its place, the document is refused instead: directly below an
    //   item, where GetValueCount and GetValueAt count nodes, and first in an element that
    //   holds more after it;
    // - in bytes that are no UTF-8, which only the narrow writer and TinyXML's own
    //   interface store, a lead byte takes the bytes after it into its character, whatever
    //   they are: a blank it takes is no blank to the condensing and stays beside the one
    //   that a run after it becomes ("\xC3  x  " reads back as "\xC3  x", which a wide
    //   reader gives as U+FFFD and two blanks before the x).
    bool Save();
    bool Save(VString fileName);

    // Removes every node: declaration, sections and all below them; type and names stay.
    // A document that a failed load left can be saved again.
    void Clear();

    // Enters and leaves the document's lock; always true.
    bool Lock();
    bool Unlock();

private:
    PlainCriticalSection m_lock;
    VString m_strFileName;
    // The error of the failed load whose remains the document holds; 0 when it holds none.
    int m_nFailedLoadError = 0;
};

#endif
