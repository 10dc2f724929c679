#include "linkage/xmlsavedoc.h"

#include "platform/atomicfile.h"
#include "platform/text.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <mutex>
#include <stdexcept>

namespace linkage {

namespace {

const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

bool isShiftJis(const std::string& encoding) { return text::equalsNoCase(encoding, "Shift_JIS"); }

// libxml2's own Shift_JIS refuses the characters Windows text uses ("～", "－", NEC rows); the
// alias makes it write through iconv's CP932 under the declared name "Shift_JIS".
void registerCp932Alias() {
    static std::once_flag once;
    std::call_once(once, [] { xmlAddEncodingAlias("CP932", "Shift_JIS"); });
}

}  // namespace

bool IsXmlText(const std::string& t) {
    if (!text::isValidUtf8(t)) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
        if (c == 0xEF && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(t[i + 2]) == 0xBE || static_cast<unsigned char>(t[i + 2]) == 0xBF))
            return false;
    }
    return true;
}

TXmlSaveDoc::TXmlSaveDoc(const std::string& version, const std::string& standalone, const std::string& encoding)
    : m_encoding(encoding) {
    if (isShiftJis(encoding)) registerCp932Alias();
    m_doc = xmlNewDoc(x(version.empty() ? std::string("1.0") : version));
    if (!m_doc) throw std::runtime_error("cannot create the XML document");
    if (standalone == "yes") m_doc->standalone = 1;
    else if (standalone == "no") m_doc->standalone = 0;
}

TXmlSaveDoc::~TXmlSaveDoc() { xmlFreeDoc(m_doc); }

void TXmlSaveDoc::checkText(const std::string& t) const {
    if (!IsXmlText(t)) throw text::ConversionError("text cannot be written in an XML file");
    if (isShiftJis(m_encoding) && !text::canEncode(t))
        throw text::ConversionError("text cannot be written in Shift_JIS: " + t);
}

XmlNode TXmlSaveDoc::root() const { return xmlDocGetRootElement(m_doc); }

XmlNode TXmlSaveDoc::CreateRoot(const std::string& name, const std::string& nameSpace) {
    xmlNodePtr node = xmlNewDocNode(m_doc, nullptr, x(name), nullptr);
    if (!node) throw std::runtime_error("cannot create the element " + name);
    if (!nameSpace.empty()) xmlSetNs(node, xmlNewNs(node, x(nameSpace), nullptr));
    xmlNodePtr old = xmlDocSetRootElement(m_doc, node);
    if (old) xmlFreeNode(old);
    return node;
}

XmlNode TXmlSaveDoc::AddNode(XmlNode parent, const std::string& name, const std::string& attrName,
                             const std::string& attrValue) {
    if (!parent) parent = root();
    if (!parent) throw std::logic_error("the XML document has no root element");
    checkText(attrValue);
    xmlNodePtr node = xmlNewChild(parent, nullptr, x(name), nullptr);
    if (!node) throw std::runtime_error("cannot create the element " + name);
    // xmlNewProp escapes the value when the file is written.
    if (!attrName.empty()) xmlNewProp(node, x(attrName), x(attrValue));
    return node;
}

void TXmlSaveDoc::AddTextNode(XmlNode parent, const std::string& name, const std::string& text,
                              const std::string& attrName, const std::string& attrValue) {
    if (!parent) parent = root();
    if (!parent) throw std::logic_error("the XML document has no root element");
    checkText(text);
    checkText(attrValue);
    // xmlNewTextChild escapes the text exactly once (xmlNewChild would take it as markup).
    xmlNodePtr node = xmlNewTextChild(parent, nullptr, x(name), text.empty() ? nullptr : x(text));
    if (!node) throw std::runtime_error("cannot create the element " + name);
    if (!attrName.empty()) xmlNewProp(node, x(attrName), x(attrValue));
}

std::string TXmlSaveDoc::SaveToBytes() const {
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(m_doc, &mem, &size, m_encoding.c_str(), 1);
    if (!mem || size <= 0) {
        if (mem) xmlFree(mem);
        throw std::runtime_error("cannot write the XML document in " + m_encoding);
    }
    std::string bytes(reinterpret_cast<const char*>(mem), static_cast<std::size_t>(size));
    xmlFree(mem);
    return bytes;
}

void TXmlSaveDoc::SaveToFile(const std::filesystem::path& path) const {
    platform::writeFileAtomically(path, SaveToBytes());
}

}  // namespace linkage
