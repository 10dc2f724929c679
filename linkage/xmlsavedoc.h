#pragma once
// The small writer through which the export builds the intermediate XML file: a document in
// memory, elements appended to it, and one save at the end. Texts go in as UTF-8 and are escaped
// once by the writer; the file is written in the declared encoding ("Shift_JIS" means CP932
// bytes) to a temporary file beside the target and renamed over it.
#include <filesystem>
#include <string>

struct _xmlDoc;
struct _xmlNode;

namespace linkage {

using XmlNode = _xmlNode*;

// True when every character of the UTF-8 text may stand in an XML 1.0 document.
bool IsXmlText(const std::string& text);

class TXmlSaveDoc {
public:
    // version "1.0", standalone "" (none), "yes" or "no", encoding "Shift_JIS".
    TXmlSaveDoc(const std::string& version, const std::string& standalone, const std::string& encoding);
    ~TXmlSaveDoc();
    TXmlSaveDoc(const TXmlSaveDoc&) = delete;
    TXmlSaveDoc& operator=(const TXmlSaveDoc&) = delete;

    // Creates the element and makes it the document element.
    XmlNode CreateRoot(const std::string& name, const std::string& nameSpace = {});
    // Appends an element to parent (to the document element when parent is null), with the
    // attribute when attrName is not empty.
    XmlNode AddNode(XmlNode parent, const std::string& name, const std::string& attrName = {},
                    const std::string& attrValue = {});
    // Appends an element holding text.
    void AddTextNode(XmlNode parent, const std::string& name, const std::string& text,
                     const std::string& attrName = {}, const std::string& attrValue = {});

    // The document as the file's bytes.
    std::string SaveToBytes() const;
    // Writes the file atomically: on any failure the previous file stays as it was.
    void SaveToFile(const std::filesystem::path& path) const;

    XmlNode root() const;

private:
    // A text the file cannot hold is refused here (text::ConversionError), never written as "?"
    // or as a character reference the receiving program would not expect: a character the
    // encoding lacks, or one that XML 1.0 does not allow at all (control characters other than
    // tab, line feed and carriage return; U+FFFE, U+FFFF).
    void checkText(const std::string& text) const;

    _xmlDoc* m_doc = nullptr;
    std::string m_encoding;
};

}  // namespace linkage
