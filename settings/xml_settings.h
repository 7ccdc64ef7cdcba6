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
    // the file's, read whole. A name where no file exists yet (no such file or folder), or
    // no name at all, leaves the content as it was and is no fault: a document built and
    // saved there makes the file. A file of nothing but white space, NUL bytes and
    // byte-order marks empties the document and gives TinyXML's "document empty"; such a
    // document saves. Any other failure is a failed load, and the error state says why:
    // - a file that is there but could not be opened or read (another program holds it
    //   without sharing, access is denied, a read fails) leaves the content as it was;
    // - a text that does not parse leaves what the parser read before its error;
    // - a text the parser stopped in before its end, at text outside every element or at a
    //   NUL byte, with more after it than white space, NUL bytes and byte-order marks,
    //   leaves what was read;
    // - a text the XML probe refuses leaves the document empty.
    // Save then refuses until Clear or a successful Load, for what the document holds is at
    // most part of the file. Only CXmlSettings' own Clear and Load lift that refusal:
    // TinyXML's Clear is not virtual, so clearing the document through a TiXmlDocument
    // reference leaves it, and TinyXML's LoadFile and Parse, called directly, neither set
    // nor lift it.
    bool Load();
    bool Load(VString fileName);
    // Refused (false) while the document holds what a failed load left; the error state
    // then holds that load's error. Otherwise it puts the declaration first and writes the
    // document: the old file is replaced only once the whole new one is written and Load
    // reads it back the same (ReadsBackSame), so a failed save (false) leaves it as it was,
    // and the file keeps its access list and attributes (WriteFileReplacing). The one
    // exception is WriteFileReplacing's: when the system's replace took the old file away
    // but could not give the new one its name, and no file is at the name after the last
    // try, the new file stays under its temporary name in the same folder.
    // A document whose file would read back different is refused. When Save returns true,
    // every reader gives the same answer after a load of the file as before, but for what a
    // reload changes by design in plain texts, as TinyXML reads them:
    // - blanks at their start and end go, each run of blanks inside them becomes one, and
    //   the marks U+FEFF, U+FFFE and U+FFFF at their start go; line breaks and tabs are
    //   written as references and stay;
    // - plain texts side by side become one text, which the readers then read whole;
    // - a text that is then empty or white space only (blanks, tabs, line breaks, vertical
    //   tabs, form feeds) is gone, and its element reads as one without a text: GetValue
    //   gives the empty text, and xml_child_values.h says what its readers give (an entry
    //   without a text is skipped, a number read with a default gives the default). Where
    //   the readers would read something else in its place, the document is refused
    //   instead: directly below an item, where GetValueCount and GetValueAt count nodes,
    //   and first in an element that holds more after it;
    // - in bytes that are no UTF-8, which only the narrow writer and TinyXML's own
    //   interface store, a lead byte takes the bytes after it into its character, whatever
    //   they are: a blank it takes is no blank to the condensing and stays beside the one
    //   that a run after it becomes ("\xC3  x  " reads back as "\xC3  x", which a wide
    //   reader gives as U+FFFD and two blanks before the x).
    bool Save();
    bool Save(VString fileName);

    // Removes every node: declaration, sections and all below them; type and names stay.
    // A document that a failed load left can be saved again (see Load).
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
