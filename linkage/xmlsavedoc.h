#pragma once
// The small writer through which the export builds the intermediate XML file. Elements are
// appended in document order and written as the file's bytes, indented as libxml2 indents a
// saved document; no tree of the rows is kept, so memory follows the file, not the number of
// elements, and a document written through to its file holds only its last mebibyte. Texts go
// in as UTF-8 and are escaped once by the writer; the file is in the declared encoding
// ("Shift_JIS" means CP932 bytes, "UTF-8" the text as it stands) and is written to a temporary
// file beside the target and renamed over it. A new file is its owner's alone (0600); a file
// replaced keeps its mode.
#include "platform/atomicfile.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace linkage {

// An element of the document: what AddNode and CreateRoot return, to append children to.
class XmlNode {
public:
    XmlNode() = default;
    XmlNode(std::nullptr_t) {}
    explicit operator bool() const { return m_id != 0; }
    bool operator==(const XmlNode&) const = default;

private:
    friend class TXmlSaveDoc;
    explicit XmlNode(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id = 0;
};

// True when every character of the UTF-8 text may stand in an XML 1.0 document.
bool IsXmlText(const std::string& text);

class TXmlSaveDoc {
public:
    // version "1.0", standalone "" (none), "yes" or "no", encoding "Shift_JIS" or "UTF-8".
    TXmlSaveDoc(const std::string& version, const std::string& standalone, const std::string& encoding);
    TXmlSaveDoc(const TXmlSaveDoc&) = delete;
    TXmlSaveDoc& operator=(const TXmlSaveDoc&) = delete;

    // Creates the document element (once).
    XmlNode CreateRoot(const std::string& name, const std::string& nameSpace = {});
    // Appends an element to parent (to the document element when parent is null), with the
    // attribute when attrName is not empty. The elements after parent are complete from here on:
    // parent must be the document element or an element whose content is still being written.
    XmlNode AddNode(XmlNode parent, const std::string& name, const std::string& attrName = {},
                    const std::string& attrValue = {});
    // Appends an element holding text.
    void AddTextNode(XmlNode parent, const std::string& name, const std::string& text,
                     const std::string& attrName = {}, const std::string& attrValue = {});

    // From here on each full piece of the document goes to a temporary file beside path, so
    // that a large document is not held whole until SaveToFile(path). An error of that file is
    // kept and thrown by SaveToFile; a document that is not saved removes its temporary file.
    void WriteThrough(const std::filesystem::path& path);

    // The document as the file's bytes (not for a document written through).
    std::string SaveToBytes() const;
    // Writes the file atomically: on any failure the previous file stays as it was. A document
    // written through is saved to the path it was written through to.
    void SaveToFile(const std::filesystem::path& path);

    XmlNode root() const;

private:
    struct Open {
        std::uint64_t id;
        std::string name;
        bool hasChildren;
    };

    // A text the file cannot hold is refused here (text::ConversionError), never written as "?"
    // or as a character reference the receiving program would not expect: a character the
    // encoding lacks, or one that XML 1.0 does not allow at all (control characters other than
    // tab, line feed and carriage return; U+FFFE, U+FFFF).
    void checkText(const std::string& text) const;
    // Closes the elements opened after parent and starts a child line in it.
    void beginChild(XmlNode parent, const std::string& name);
    void startTag(const std::string& name, const std::string& attrName, const std::string& attrValue);
    void put(const std::string& utf8);
    // Writes the pieces so far to the file written through to (created on first use).
    void writeThrough();
    std::string closing() const;

    std::string m_encoding;
    bool m_shiftJis = false;
    // The bytes so far in the file's encoding, in pieces of about a mebibyte: a growing single
    // string would hold its old and new copy at once each time it grows.
    std::vector<std::string> m_out;
    std::filesystem::path m_throughPath;          // empty: the document is kept until saved
    std::unique_ptr<platform::AtomicFile> m_file; // the temporary file written through to
    std::exception_ptr m_fileError;               // the first error of that file
    std::vector<Open> m_open;   // the elements whose content is still being written, root first
    std::uint64_t m_rootId = 0;
    std::uint64_t m_nextId = 1;
    bool m_rootClosed = false;
};

}  // namespace linkage
