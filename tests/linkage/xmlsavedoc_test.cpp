// The export's XML writer writes the bytes libxml2 writes for the same document saved formatted
// in the same encoding (the receiving programs read files made that way), without keeping a tree.
#include "linkage/xmlsavedoc.h"
#include "platform/text.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using linkage::TXmlSaveDoc;
using linkage::XmlNode;

// Builds the same document twice, once as a libxml2 tree and once through TXmlSaveDoc, and
// compares the bytes. Both builders walk one list of steps and keep a stack of open elements, so a
// difference can only come from the writing. Further tests cover refused content, elements added
// too late, and the two ways to a file: kept in memory until SaveToFile, or written through to a
// temporary file after WriteThrough. In both ways the target is complete only after SaveToFile.
const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// One step of a document, in document order: an element (with children to follow) or a text
// element, at a depth below the document element.
struct Step {
    int depth;
    bool text;
    std::string name, content, attrName, attrValue;
};

std::string viaLibxml(const std::vector<Step>& steps, const std::string& standalone, const std::string& encoding,
                      const std::string& ns) {
    // Makes the name Shift_JIS resolve to the CP932 converter, because characters in kDocument
    // such as "①" and "髙" are missing from plain Shift_JIS. The alias is global to libxml2 and
    // stays for the rest of the program.
    xmlAddEncodingAlias("CP932", "Shift_JIS");
    xmlDocPtr doc = xmlNewDoc(x("1.0"));
    // xmlNewDoc leaves standalone at -1, which writes no such attribute, so an empty string needs
    // no branch.
    if (standalone == "yes") doc->standalone = 1;
    else if (standalone == "no") doc->standalone = 0;
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, x("REPORT"), nullptr);
    if (!ns.empty()) xmlSetNs(root, xmlNewNs(root, x(ns), nullptr));
    xmlDocSetRootElement(doc, root);
    std::vector<xmlNodePtr> at{root};
    for (const Step& s : steps) {
        // Entry 0 is the root, so the parent of a step at depth d is entry d - 1, and cutting the
        // stack to d entries closes whatever was deeper. After the depth 4 texts, the next depth 3
        // element cuts it to three and lands under KANJYOKAMOKU. A step may go at most one level
        // below the last open element, or resize would add null parents.
        at.resize(static_cast<std::size_t>(s.depth));
        // xmlNewTextChild takes the content as raw text, so "&" and "<" are escaped when saving.
        // Empty content is passed as null, because an empty text node would be written as a pair
        // of tags and not as a self-closed one.
        xmlNodePtr n = s.text ? xmlNewTextChild(at.back(), nullptr, x(s.name), s.content.empty() ? nullptr : x(s.content))
                              : xmlNewChild(at.back(), nullptr, x(s.name), nullptr);
        if (!s.attrName.empty()) xmlNewProp(n, x(s.attrName), x(s.attrValue));
        if (!s.text) at.push_back(n);
    }
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &mem, &size, encoding.c_str(), 1);
    // The bytes are copied before xmlFree, as the buffer belongs to the caller and std::string
    // makes its own copy.
    std::string bytes(reinterpret_cast<const char*>(mem), static_cast<std::size_t>(size));
    xmlFree(mem);
    xmlFreeDoc(doc);
    return bytes;
}

std::string viaWriter(const std::vector<Step>& steps, const std::string& standalone, const std::string& encoding,
                      const std::string& ns) {
    TXmlSaveDoc doc("1.0", standalone, encoding);
    std::vector<XmlNode> at{doc.CreateRoot("REPORT", ns)};
    for (const Step& s : steps) {
        // The same stack as in viaLibxml. The writer gets no closing call: adding to a shallower
        // parent is what ends the deeper elements.
        at.resize(static_cast<std::size_t>(s.depth));
        if (s.text) doc.AddTextNode(at.back(), s.name, s.content, s.attrName, s.attrValue);
        else at.push_back(doc.AddNode(at.back(), s.name, s.attrName, s.attrValue));
    }
    return doc.SaveToBytes();
}

// Gathers the cases in which formatted output differs: empty texts, groups without children, with
// and without an attribute, markup characters, quotes, and line breaks and tabs, which are escaped
// differently in text and in attribute values.
const std::vector<Step> kDocument = {
    {1, false, "SYSTEM", "", "", ""},
    {2, true, "GYOUMUPREFIX", "UG13", "", ""},
    {2, true, "PROGRAMNAME", "ゼルマー財務～－①髙", "", ""},
    {2, true, "EMPTY", "", "", ""},
    {1, false, "EMPTYGROUP", "", "Count", "0"},
    {1, false, "DATA", "", "", ""},
    {2, false, "KANJYOKAMOKU", "", "Count", "1"},
    {3, true, "KANJYOKAMOKU_NAME", "a<b>&c \"q\" 'a'\r\n\tend ", "", ""},
    {3, false, "HOJYOKAMOKU", "", "Count", "1"},
    {4, true, "HOJYOKAMOKU_CODE", "001", "K", "<&>\"'\r\n\t 売"},
    {4, true, "HOJYOKAMOKU_ZANDAKA", "", "", ""},
    {3, false, "HOJYOKAMOKU", "", "Count", "2"},
    {2, false, "KANJYOKAMOKU", "", "Count", "2"},
    {3, true, "KANJYOKAMOKU_ZANDAKA", "-12345", "", ""},
};

}  // namespace

TEST(XmlSaveDoc, WritesTheBytesOfAFormattedLibxmlDocument) {
    struct Case {
        std::string standalone, encoding, ns;
        std::vector<Step> steps;
    };
    std::vector<Step> deep;
    // libxml2 indents by two spaces a level but stops widening at 30 levels, so 34 nested elements
    // go past that limit. The step back to depth 3 then closes L3 to L34 in one go.
    for (int d = 1; d <= 34; ++d) deep.push_back({d, false, "L" + std::to_string(d), "", "", ""});
    deep.push_back({35, true, "LEAF", "x", "", ""});
    deep.push_back({3, true, "BACK", "y", "", ""});
    const std::vector<Case> cases = {
        {"", "Shift_JIS", "", kDocument},
        {"yes", "Shift_JIS", "", kDocument},
        {"no", "UTF-8", "urn:x", kDocument},
        {"", "Shift_JIS", "", {}},
        {"", "Shift_JIS", "", {{1, false, "ONLY", "", "", ""}}},
        {"", "UTF-8", "", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding + " " + c.standalone + " " + std::to_string(c.steps.size()));
        EXPECT_EQ(viaWriter(c.steps, c.standalone, c.encoding, c.ns), viaLibxml(c.steps, c.standalone, c.encoding, c.ns));
    }
}

TEST(XmlSaveDoc, RefusesWhatTheFileCannotHoldAndElementsOutOfOrder) {
    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
    // There is no root yet, so no parent can be valid.
    EXPECT_THROW(doc.AddNode(nullptr, "A"), std::logic_error);
    XmlNode root = doc.CreateRoot("REPORT");
    XmlNode a = doc.AddNode(root, "A");
    EXPECT_THROW(doc.AddTextNode(a, "T", "\xF0\x9F\x98\x80"), text::ConversionError);  // not in CP932
    // XML 1.0 allows neither the control character 0x01 nor U+FFFF, the value in the attribute
    // below, whatever the encoding.
    EXPECT_THROW(doc.AddTextNode(a, "T", std::string("a\x01", 2)), text::ConversionError);
    EXPECT_THROW(doc.AddNode(a, "B", "n", "\xEF\xBF\xBF"), text::ConversionError);
    // Adding C under the root ends A for good, so the next call on A is out of order. A is still
    // written as an empty element, which shows that the refused texts left no trace in it.
    doc.AddNode(root, "C");
    EXPECT_THROW(doc.AddTextNode(a, "T", "late"), std::logic_error);
    // Nothing refused reached the file.
    EXPECT_EQ(doc.SaveToBytes(), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<REPORT>\n  <A/>\n  <C/>\n</REPORT>\n");
}

namespace {

// The entries of a folder but the given one.
std::vector<std::string> othersIn(const std::filesystem::path& dir, const std::string& but) {
    // A directory is listed in no fixed order, so callers should look only at the number of names.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != but) names.push_back(e.path().filename().string());
    return names;
}

// A document of several mebibytes: the steps of kDocument over and over.
void fill(TXmlSaveDoc& doc, int times) {
    XmlNode root = doc.CreateRoot("REPORT");
    for (int i = 0; i < times; ++i) {
        // Each round starts again from the root alone, so its first step closes what the round
        // before left open.
        std::vector<XmlNode> at{root};
        for (const Step& s : kDocument) {
            at.resize(static_cast<std::size_t>(s.depth));
            if (s.text) doc.AddTextNode(at.back(), s.name, s.content, s.attrName, s.attrValue);
            else at.push_back(doc.AddNode(at.back(), s.name, s.attrName, s.attrValue));
        }
    }
}

}  // namespace

TEST(XmlSaveDoc, ADocumentWrittenThroughToItsFileSavesTheSameBytesAndLeavesNoTemporaryFile) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.file("out.xml");
    constexpr int Times = 12000;  // about 4 MiB
    TXmlSaveDoc kept("1.0", "", "Shift_JIS");
    fill(kept, Times);
    const std::string bytes = kept.SaveToBytes();
    ASSERT_GT(bytes.size(), std::size_t{3} << 20);

    // Saved: the same bytes; until then the previous file stays as it was beside the growing
    // temporary file.
    testsupport::writeFile(file, "old");
    {
        TXmlSaveDoc doc("1.0", "", "Shift_JIS");
        doc.WriteThrough(file);
        fill(doc, Times);
        EXPECT_EQ(testsupport::readFile(file), "old");
        EXPECT_EQ(othersIn(dir.path(), "out.xml").size(), 1u);
        // While the document is being written through, its bytes can't be fetched and no other
        // target is accepted. Neither refusal spoils the document, since the save to the right
        // file still succeeds afterwards.
        EXPECT_THROW(doc.SaveToBytes(), std::logic_error);
        EXPECT_THROW(doc.SaveToFile(dir.file("other.xml")), std::logic_error);
        doc.SaveToFile(file);
    }
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of XML.
    EXPECT_TRUE(testsupport::readFile(file) == bytes);
    EXPECT_TRUE(othersIn(dir.path(), "out.xml").empty());

    // Abandoned (an error or the end of the program before the save): the temporary file goes,
    // the previous file stays.
    testsupport::writeFile(file, "old");
    {
        // The inner block ends the document's life without a save, so its destructor has to remove
        // the temporary file before the checks that follow.
        TXmlSaveDoc doc("1.0", "", "Shift_JIS");
        doc.WriteThrough(file);
        fill(doc, Times);
    }
    EXPECT_EQ(testsupport::readFile(file), "old");
    EXPECT_TRUE(othersIn(dir.path(), "out.xml").empty());
}

TEST(XmlSaveDoc, ANewFileIsItsOwnersAloneAndAReplacedOneKeepsItsMode) {
    testsupport::TempDir dir;
    // The mask belongs to the whole process, so it is put back at the end. With 022 an ordinary
    // new file would get 0644, which makes the expected 0600 a deliberate choice of the writer.
    const mode_t was = ::umask(022);
    for (bool through : {false, true}) {
        SCOPED_TRACE(through ? "written through" : "kept until saved");
        const std::filesystem::path file = dir.file(through ? "through.xml" : "kept.xml");
        for (int round = 0; round < 2; ++round) {
            TXmlSaveDoc doc("1.0", "", "Shift_JIS");
            if (through) doc.WriteThrough(file);
            fill(doc, 10);
            doc.SaveToFile(file);
            EXPECT_EQ(std::filesystem::status(file).permissions(), round == 0 ? std::filesystem::perms(0600) : std::filesystem::perms(0640));
            // Sets up the second round: 0640 is neither the writer's 0600 nor the usual 0644, so
            // finding it again proves that the replaced file's mode was carried over.
            std::filesystem::permissions(file, std::filesystem::perms(0640));
        }
    }
    ::umask(was);
}

TEST(XmlSaveDoc, AnErrorOfTheFileWrittenThroughIsThrownBySaveToFile) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.file("missing") / "out.xml";
    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
    // The folder is missing, yet neither this call nor the filling throws. The error is held back
    // until SaveToFile, where a caller has to be ready for it.
    doc.WriteThrough(file);
    fill(doc, 12000);  // the pieces that could not be written do not stay in memory either
    try {
        doc.SaveToFile(file);
        FAIL() << "saved into a folder that does not exist";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
    // The failed save must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}
