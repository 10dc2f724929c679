#include "linkage/xmlsavedoc.h"

#include "platform/atomicfile.h"
#include "platform/text.h"

#include <libxml/encoding.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace linkage {

namespace {

// The file holds a company's balances: a new one is its owner's alone, whatever the umask. It is
// meant for the tax-form program, so an existing one keeps the mode its user gave it for that.
constexpr mode_t kFileMode = 0600;

bool isShiftJis(const std::string& encoding) { return text::equalsNoCase(encoding, "Shift_JIS"); }
bool isUtf8(const std::string& encoding) { return text::equalsNoCase(encoding, "UTF-8"); }

// libxml2's own Shift_JIS refuses the characters Windows text uses ("～", "－", NEC rows); the
// alias makes a reader of these files in this process take them as CP932, as they are written.
void registerCp932Alias() {
    static std::once_flag once;
    std::call_once(once, [] { xmlAddEncodingAlias("CP932", "Shift_JIS"); });
}

// Two spaces a level, at most 30 levels deep: the indentation of a document libxml2 saves
// formatted, which the receiving programs were written against.
std::string indent(std::size_t level) { return std::string(2 * std::min<std::size_t>(level, 30), ' '); }

// Escapes of element content: markup characters and the carriage return, which a reader would
// otherwise turn into a line feed.
std::string escapeText(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

// Escapes of an attribute value: as content, plus the quote and the white space a reader would
// normalise to a space.
std::string escapeAttribute(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c;
        }
    }
    return out;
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
    : m_encoding(encoding), m_shiftJis(isShiftJis(encoding)) {
    if (!m_shiftJis && !isUtf8(encoding)) throw std::runtime_error("cannot write an XML document in " + encoding);
    if (m_shiftJis) registerCp932Alias();
    std::string decl = "<?xml version=\"" + (version.empty() ? std::string("1.0") : version) + "\" encoding=\"" +
                       encoding + "\"";
    if (standalone == "yes") decl += " standalone=\"yes\"";
    else if (standalone == "no") decl += " standalone=\"no\"";
    put(decl + "?>\n");
}

void TXmlSaveDoc::checkText(const std::string& t) const {
    if (!IsXmlText(t)) throw text::ConversionError("text cannot be written in an XML file");
    if (m_shiftJis && !text::canEncode(t)) throw text::ConversionError("text cannot be written in Shift_JIS: " + t);
}

void TXmlSaveDoc::put(const std::string& utf8) {
    constexpr std::size_t Piece = std::size_t{1} << 20;
    if (m_out.empty() || m_out.back().size() >= Piece) {
        if (!m_throughPath.empty()) writeThrough();
        if (m_out.empty() || m_out.back().size() >= Piece) {
            m_out.emplace_back();
            m_out.back().reserve(Piece + 4096);
        }
    }
    m_out.back() += m_shiftJis ? text::toCp932(utf8) : utf8;
}

void TXmlSaveDoc::WriteThrough(const std::filesystem::path& path) {
    if (!m_throughPath.empty()) throw std::logic_error("the XML document is written through already");
    m_throughPath = path;
}

void TXmlSaveDoc::writeThrough() {
    // After an error the rest has nowhere to go: it is dropped, and SaveToFile throws the error.
    if (!m_fileError) {
        try {
            if (!m_file) m_file = std::make_unique<platform::AtomicFile>(m_throughPath, kFileMode);
            for (const std::string& piece : m_out) m_file->write(piece);
        } catch (const std::system_error&) {
            m_fileError = std::current_exception();
            m_file.reset();
        }
    }
    // The last piece keeps its buffer for what follows.
    if (m_out.size() > 1) m_out.erase(m_out.begin(), m_out.end() - 1);
    if (!m_out.empty()) m_out.back().clear();
}

XmlNode TXmlSaveDoc::root() const { return XmlNode(m_rootId); }

XmlNode TXmlSaveDoc::CreateRoot(const std::string& name, const std::string& nameSpace) {
    if (m_rootId != 0) throw std::logic_error("the XML document has a root element already");
    checkText(nameSpace);
    std::string tag = "<" + name;
    if (!nameSpace.empty()) tag += " xmlns=\"" + escapeAttribute(nameSpace) + "\"";
    put(tag);
    m_rootId = m_nextId++;
    m_open.push_back({m_rootId, name, false});
    return XmlNode(m_rootId);
}

void TXmlSaveDoc::beginChild(XmlNode parent, const std::string& name) {
    if (!parent) parent = root();
    if (!parent) throw std::logic_error("the XML document has no root element");
    auto it = std::find_if(m_open.begin(), m_open.end(), [&](const Open& o) { return o.id == parent.m_id; });
    if (it == m_open.end())
        throw std::logic_error("the element is complete; " + name + " cannot be added to it");
    // Everything opened after parent is complete now.
    const std::size_t keep = static_cast<std::size_t>(it - m_open.begin()) + 1;
    while (m_open.size() > keep) {
        const Open& o = m_open.back();
        put(o.hasChildren ? indent(m_open.size() - 1) + "</" + o.name + ">\n" : std::string("/>\n"));
        m_open.pop_back();
    }
    Open& p = m_open.back();
    if (!p.hasChildren) {
        put(">\n");
        p.hasChildren = true;
    }
    put(indent(m_open.size()));
}

void TXmlSaveDoc::startTag(const std::string& name, const std::string& attrName, const std::string& attrValue) {
    std::string tag = "<" + name;
    if (!attrName.empty()) tag += " " + attrName + "=\"" + escapeAttribute(attrValue) + "\"";
    put(tag);
}

XmlNode TXmlSaveDoc::AddNode(XmlNode parent, const std::string& name, const std::string& attrName,
                             const std::string& attrValue) {
    checkText(attrValue);
    beginChild(parent, name);
    startTag(name, attrName, attrValue);
    const std::uint64_t id = m_nextId++;
    m_open.push_back({id, name, false});
    return XmlNode(id);
}

void TXmlSaveDoc::AddTextNode(XmlNode parent, const std::string& name, const std::string& text,
                              const std::string& attrName, const std::string& attrValue) {
    checkText(text);
    checkText(attrValue);
    beginChild(parent, name);
    startTag(name, attrName, attrValue);
    put(text.empty() ? std::string("/>\n") : ">" + escapeText(text) + "</" + name + ">\n");
}

std::string TXmlSaveDoc::closing() const {
    std::string out;
    for (std::size_t i = m_open.size(); i-- > 0;) {
        const Open& o = m_open[i];
        out += o.hasChildren ? indent(i) + "</" + o.name + ">\n" : std::string("/>\n");
    }
    return m_shiftJis ? text::toCp932(out) : out;
}

std::string TXmlSaveDoc::SaveToBytes() const {
    if (!m_throughPath.empty()) throw std::logic_error("the XML document is written through to its file");
    std::string bytes;
    for (const std::string& piece : m_out) bytes += piece;
    return bytes + closing();
}

void TXmlSaveDoc::SaveToFile(const std::filesystem::path& path) {
    if (m_throughPath.empty()) {
        platform::AtomicFile f(path, kFileMode);
        for (const std::string& piece : m_out) f.write(piece);
        f.write(closing());
        f.commit();
        return;
    }
    if (path != m_throughPath) throw std::logic_error("the XML document is written through to another file");
    writeThrough();
    if (m_fileError) std::rethrow_exception(m_fileError);
    m_file->write(closing());
    m_file->commit();
    m_file.reset();
}

}  // namespace linkage
