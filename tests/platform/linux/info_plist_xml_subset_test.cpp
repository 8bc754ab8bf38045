// The XML that the Linux reader accepts: only what Foundation reads the same
// way. Each family of XML that Foundation reads otherwise, or refuses, is
// refused here, and its nearest genuine twin is read with the genuine values.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "platform/property_list.h"
#include "tests/platform/hostile_property_lists.h"
#include "tests/platform/real_info_plists.h"

namespace uk::platform {
namespace {

using test::bytesOf;
using test::xmlInfoPlist;
using test::xmlPlist;

// Declaration and document type that `top_level_without_plist` puts in front of both its forms, so
// the two differ only in whether a `<plist>` element wraps the dictionary.
constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// The three identifying keys with their genuine values, in that order.
std::string identifyingEntries() {
  // `readsGenuine` expects exactly these three values, so any case whose twin is built from these
  // entries passes on them. The cases that edit a value spell the entries out by hand instead.
  return "<key>CFBundleIdentifier</key><string>test.kellix.Archiver</string>\n"
         "<key>CFBundleExecutable</key><string>Kellix</string>\n"
         "<key>CFBundlePackageType</key><string>APPL</string>\n";
}

// Whatever `extra` holds lands after the three identifying keys inside the one dictionary. A key
// repeated there therefore comes later in the dictionary than the genuine one.
std::string infoWith(const std::string& extra) {
  return xmlPlist("<dict>\n" + identifyingEntries() + extra + "</dict>");
}

// Each way of not finding a string gives its own angle-bracketed marker. None of them equals a
// genuine value, so a failure message shows whether the list was not a dictionary, lacked the key
// or held another type.
std::string stringAt(const PropertyList& list, const std::string& key) {
  const auto* dictionary = std::get_if<PlistDictionary>(&list.value);
  if (dictionary == nullptr) return "<not a dictionary>";
  auto found = dictionary->find(key);
  if (found == dictionary->end()) return "<missing>";
  const auto* text = std::get_if<std::string>(&found->second.value);
  return text ? *text : "<not a string>";
}

// The reader's answer for `xml` as the verification judges it.
::testing::AssertionResult readsGenuine(const std::string& xml) {
  // No value here means the reader refused the bytes. The three keys are looked up only in a list
  // that was read.
  const std::optional<PropertyList> list = propertyListWithData(bytesOf(xml));
  if (!list) return ::testing::AssertionFailure() << "refused";
  // The keys are checked in this order, and the first mismatch ends the check. A list with a wrong
  // executable and a wrong package type reports only `CFBundleExecutable = ...`.
  const std::pair<const char*, const char*> expected[] = {
      {"CFBundleIdentifier", "test.kellix.Archiver"},
      {"CFBundleExecutable", "Kellix"},
      {"CFBundlePackageType", "APPL"}};
  for (const auto& [key, value] : expected) {
    const std::string read = stringAt(*list, key);
    // The twins built from `kelvinExecutable` spell the executable with U+212A and are expected to
    // pass. So this comparison, not `==`, must take that spelling as "Kellix".
    if (!textEqual(read, value)) return ::testing::AssertionFailure() << key << " = " << read;
  }
  // Reached only when all three keys read back their genuine values.
  return ::testing::AssertionSuccess();
}

// `text` in UTF-16, little-endian, after its byte order mark, its UTF-8
// declaration made a UTF-16 one unless `keepDeclaration`.
std::string utf16(std::string text, bool keepDeclaration = false) {
  // Only the first `encoding="UTF-8"` in the text is rewritten. Text without one passes through
  // unchanged, with no declaration added.
  const std::string utf8 = "encoding=\"UTF-8\"";
  if (const std::size_t at = text.find(utf8); at != std::string::npos && !keepDeclaration) {
    // `keepDeclaration` exists for `utf16_declared_as_utf8`, where UTF-16 bytes still claim UTF-8.
    text.replace(at, utf8.size(), "encoding=\"UTF-16\"");
  }
  // The bytes go back into a `std::string` so the cases can cut and join them. `substr(2)` then
  // removes exactly the two-byte mark.
  const test::Bytes bytes = test::utf16WithByteOrderMark(text, false);
  return std::string(bytes.begin(), bytes.end());
}

// ASCII `text` in UTF-32, little-endian, after its byte order mark.
std::string utf32LittleEndian(const std::string& text) {
  // The length is passed explicitly because the literal holds NUL bytes. Built from the pointer
  // alone, the string would stop at the first `\0` and keep only two bytes.
  std::string out("\xFF\xFE\0\0", 4);
  // Each byte is followed by three zero bytes: `<` (0x3C) becomes 3C 00 00 00. This is only the
  // little-endian UTF-32 of the text while every byte is below 0x80.
  for (char c : text) out += std::string(1, c) + std::string(3, '\0');
  return out;
}

// One family of XML. The reader must return nothing for `refused` and read `twin` with the three
// genuine values. `name` becomes the test's name.
struct SubsetCase {
  std::string name;
  std::string refused;
  std::string twin;  // the nearest genuine list, which must be read
};

// Google Test prints a failing parameter through this overload. A failure then shows the case name
// rather than the whole document's bytes.
void PrintTo(const SubsetCase& value, std::ostream* out) { *out << value.name; }

class XmlSubset : public ::testing::TestWithParam<SubsetCase> {};

// Both halves run in every case. A reader that refused everything fails the twin, and one that
// read everything fails the refused form.
TEST_P(XmlSubset, RefusesTheFamilyAndReadsItsTwin) {
  EXPECT_FALSE(propertyListWithData(bytesOf(GetParam().refused)));
  EXPECT_TRUE(readsGenuine(GetParam().twin));
}

std::vector<SubsetCase> subsetCases() {
  // An empty package type that only a reader ending the instruction at the first `?>` sees. In
  // `<?a "?>` + this + `<?b "?>`, such a reader reads this entry after the genuine one. A reader
  // that treats the quotes as pairing reads `"?>...<?b "` as one quoted run and skips it.
  const std::string packageTypeAgain = "<key>CFBundlePackageType</key><string></string>";
  // U+212A KELVIN SIGN, canonically equal to "K".
  const std::string kelvinExecutable =
      "<dict><key>CFBundleIdentifier</key><string>test.kellix.Archiver</string>"
      "<key>CFBundleExecutable</key><string>\xE2\x84\xAA"
      "ellix</string>"
      "<key>CFBundlePackageType</key><string>APPL</string></dict></plist>";
  // Opens the `<plist>` element that `kelvinExecutable` closes. Declaration line + this +
  // `kelvinExecutable` makes a whole document in which only the declaration varies between a
  // refused form and its twin.
  const std::string doctype =
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";
  // Each twin changes only the feature that marks its family. For example, `junk_in_integer` reads
  // `-12` but not `12 ` with its trailing space, and `day_not_in_month` reads 29 February 2024 but
  // not 2023. Names must stay unique and made of letters, digits and underscores, since they
  // become test names.
  return {
      // Foundation ends an instruction at the first "?>" and reads the
      // second CFBundlePackageType; a quote-aware reader skips it.
      {"quotes_inside_processing_instruction", infoWith("<?a \"?>" + packageTypeAgain + "<?b \"?>"),
       infoWith("<!-- a \" --><!-- b \" -->")},
      {"processing_instruction_between_elements", infoWith("<?a b?>"), infoWith("<!-- a b -->")},
      {"quote_inside_attribute",
       xmlPlist("<dict><key a='\"'>CFBundleIdentifier</key><string>test.kellix.Archiver</string>"
                "<key>CFBundleExecutable</key><string>Kellix</string>"
                "<key>CFBundlePackageType</key><string>APPL</string></dict>"),
       xmlPlist("<dict>" + identifyingEntries() + "</dict>")},
      {"greater_than_inside_attribute",
       xmlPlist("<dict a=\">\">" + identifyingEntries() + "</dict>"),
       xmlPlist("<dict >" + identifyingEntries() + "</dict >")},
      {"attribute_on_a_value",
       xmlPlist("<dict><key>CFBundleIdentifier</key><string id=\"1\">test.kellix.Archiver</string>"
                "<key>CFBundleExecutable</key><string>Kellix</string>"
                "<key>CFBundlePackageType</key><string>APPL</string></dict>"),
       xmlPlist("<dict>" + identifyingEntries() + "</dict>")},
      // Foundation decodes by the declared encoding: these UTF-8 bytes are
      // three other characters in Mac Roman.
      {"encoding_other_than_utf8",
       "<?xml version=\"1.0\" encoding=\"macintosh\"?>\n" + doctype + kelvinExecutable,
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + doctype + kelvinExecutable},
      {"declaration_without_encoding_after_white_space",
       "\n<?xml version=\"1.0\" encoding=\"macintosh\"?>\n" + doctype + kelvinExecutable,
       "<?xml version=\"1.0\"?>\n" + doctype + kelvinExecutable},
      {"declaration_with_other_attribute",
       "<?xml version=\"1.0\" standalone=\"maybe\"?>\n" + doctype + kelvinExecutable,
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n" + doctype +
           kelvinExecutable},
      // Foundation skips one leading byte order mark; a second one is text
      // before the first element.
      {"byte_order_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBF" + infoWith(""),
       "\xEF\xBB\xBF" + infoWith("")},
      // A mark counts only as the very first bytes.
      {"byte_order_mark_after_white_space", " \xEF\xBB\xBF" + infoWith(""),
       "\xEF\xBB\xBF" + infoWith("")},
      {"byte_order_mark_before_binary_magic",
       "\xEF\xBB\xBF"
       "bplist00" +
           infoWith(""),
       "\xEF\xBB\xBF" + infoWith("")},
      {"two_objects_in_plist",
       xmlPlist("<dict>" + identifyingEntries() + "</dict><string>second</string>"),
       xmlPlist("<dict>" + identifyingEntries() + "</dict><!-- <string>second</string> -->")},
      {"object_after_plist",
       xmlPlist("<dict>" + identifyingEntries() + "</dict>") + "<dict></dict>",
       xmlPlist("<dict>" + identifyingEntries() + "</dict>") + "<!-- end -->\n"},
      {"missing_end_tag",
       xmlPlist("<dict>" + identifyingEntries() + "<key>a</key><string>b</dict>"),
       xmlPlist("<dict>" + identifyingEntries() + "<key>a</key><string>b</string></dict>")},
      {"mismatched_end_tag", infoWith("<key>a</key><string>b</key>"),
       infoWith("<key>a</key><string>b</string >")},
      {"key_as_a_value", infoWith("<key>a</key><key>b</key>"),
       infoWith("<key>a</key><string>b</string>")},
      {"capital_x_reference", xmlInfoPlist("test.kellix.&#X41;rchiver"),
       xmlInfoPlist("test.kellix.&#x41;rchiver")},
      {"unknown_entity", xmlInfoPlist("test.kellix.&Acirc;rchiver"),
       xmlInfoPlist("test.kellix.&#65;rchiver")},
      {"junk_in_integer", infoWith("<key>n</key><integer>12 </integer>"),
       infoWith("<key>n</key><integer>-12</integer>")},
      // libplist reads a leading zero as octal; Foundation reads decimal.
      {"integer_with_leading_zero", infoWith("<key>n</key><integer>010</integer>"),
       infoWith("<key>n</key><integer>10</integer><key>z</key><integer>-0</integer>")},
      {"hex_integer", infoWith("<key>n</key><integer>0x1F</integer>"),
       infoWith("<key>n</key><integer>31</integer>")},
      {"integer_beyond_64_bits", infoWith("<key>n</key><integer>18446744073709551616</integer>"),
       infoWith("<key>n</key><integer>18446744073709551615</integer>")},
      {"empty_integer", infoWith("<key>n</key><integer/>"),
       infoWith("<key>n</key><integer>0</integer>")},
      {"junk_in_real", infoWith("<key>r</key><real>1.5e</real>"),
       infoWith("<key>r</key><real>1.5e3</real>")},
      {"junk_in_date", infoWith("<key>d</key><date>2024-01-01 00:00:00Z</date>"),
       infoWith("<key>d</key><date>2024-01-01T00:00:00Z</date>")},
      {"day_not_in_month", infoWith("<key>d</key><date>2023-02-29T00:00:00Z</date>"),
       infoWith("<key>d</key><date>2024-02-29T00:00:00Z</date>")},
      {"junk_in_data", infoWith("<key>x</key><data>AA!A</data>"),
       infoWith("<key>x</key><data>\n\tAA\n\tAA\n\t</data>")},
      {"padding_inside_data", infoWith("<key>x</key><data>AA==AAAA</data>"),
       infoWith("<key>x</key><data>AAAAAA==</data>")},
      // Foundation refuses a comment inside text; a lenient reader drops it.
      {"comment_inside_key",
       xmlPlist("<dict><key>CFBundle<!-- x -->Identifier</key><string>test.kellix.Archiver</string>"
                "<key>CFBundleExecutable</key><string>Kellix</string>"
                "<key>CFBundlePackageType</key><string>APPL</string></dict>"),
       xmlPlist("<dict><key>CFBundleIdentifier</key><!-- x --><string>test.kellix.Archiver</string>"
                "<key>CFBundleExecutable</key><string>Kellix</string>"
                "<key>CFBundlePackageType</key><string>APPL</string></dict>")},
      {"comment_inside_string", xmlInfoPlist("test.kellix.<!-- x -->Archiver"),
       xmlInfoPlist("test.kellix.<![CDATA[Archiver]]>")},
      {"double_hyphen_inside_comment", infoWith("<!-- a -- b -->"), infoWith("<!-- a - b -->")},
      {"text_between_elements", infoWith("stray"), infoWith("\t \r\n")},
      {"odd_characters_inside_document_type_literal",
       std::string(
           "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dt?<plist>d\">\n"
           "<plist version=\"1.0\"><dict>") +
           identifyingEntries() + "</dict></plist>",
       std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC "
                   "'-//Apple Computer//DTD PLIST 1.0//EN' "
                   "'http://www.apple.com/DTDs/PropertyList-1.0.dtd'>\n"
                   "<plist version=\"1.0\"><dict>") +
           identifyingEntries() + "</dict></plist>"},
      {"document_type_with_internal_subset",
       std::string("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\" []>\n<plist><dict>") +
           identifyingEntries() + "</dict></plist>",
       std::string("<plist><dict>") + identifyingEntries() + "</dict></plist>"},
      // UTF-16 is read only after its mark, and only where each character
      // converts (Foundation's conversion stops at a lone surrogate). UTF-32
      // is Foundation's alone.
      {"utf16_without_byte_order_mark", utf16(infoWith("")).substr(2), utf16(infoWith(""))},
      {"utf16_with_lone_surrogate",
       utf16(xmlInfoPlist("test.kellix.Archiver") + "<!-- \xED\xA0\x80 -->"),
       utf16(xmlInfoPlist("test.kellix.Archiver") + "<!-- \xF0\x9F\x93\xA6 -->")},
      {"utf16_with_odd_length", utf16(infoWith("")) + '\n', utf16(infoWith("") + '\n')},
      {"utf32_byte_order_mark", utf32LittleEndian(infoWith("")), utf16(infoWith(""))},
      // After a mark Foundation reads the text in the mark's encoding, and an
      // XML reader refuses a declaration that names another.
      {"utf16_declared_as_utf8", utf16(infoWith(""), true), utf16(infoWith(""))},
      {"utf8_byte_order_mark_declared_as_utf16",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist>\n<dict>" +
           identifyingEntries() + "</dict>\n</plist>",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist>\n<dict>" +
           identifyingEntries() + "</dict>\n</plist>"},
      // A document type is read up to its first ">" by Foundation and up to
      // the first one outside quotes by libplist.
      {"document_type_with_greater_than_inside_literal",
       "<!DOCTYPE plist SYSTEM \"Property>List.dtd\">\n<plist>\n<dict>" + identifyingEntries() +
           "</dict>\n</plist>",
       "<!DOCTYPE plist SYSTEM \"PropertyList.dtd\">\n<plist>\n<dict>" + identifyingEntries() +
           "</dict>\n</plist>"},
      {"document_type_with_bracket_inside_literal",
       "<!DOCTYPE plist SYSTEM \"Property[List.dtd\">\n<plist>\n<dict>" + identifyingEntries() +
           "</dict>\n</plist>",
       "<!DOCTYPE plist SYSTEM 'PropertyList.dtd'>\n<plist>\n<dict>" + identifyingEntries() +
           "</dict>\n</plist>"},
      {"document_type_in_lower_case",
       "<!doctype plist>\n<plist>\n<dict>" + identifyingEntries() + "</dict>\n</plist>",
       "<!DOCTYPE plist>\n<plist>\n<dict>" + identifyingEntries() + "</dict>\n</plist>"},
      {"plist_version_with_greater_than",
       "<plist version=\"1>0\">\n<dict>" + identifyingEntries() + "</dict>\n</plist>",
       "<plist version=\"1.0 (final)\">\n<dict>" + identifyingEntries() + "</dict>\n</plist>"},
      {"top_level_without_plist",
       std::string(kHeader) + "<dict>" + identifyingEntries() + "</dict>",
       std::string(kHeader) + "<plist>\n<dict>" + identifyingEntries() + "</dict>\n</plist>"},
      {"non_empty_true", infoWith("<key>t</key><true></true>"), infoWith("<key>t</key><true />")},
      {"control_character_in_text", xmlInfoPlist("test.kellix.Archiver\x01"),
       xmlInfoPlist("test.kellix.Archiver")},
      {"reference_to_control_character", xmlInfoPlist("test.kellix.Archiver&#1;"),
       xmlInfoPlist("test.kellix.Archiver")},
      {"cdata_end_in_text", infoWith("<key>s</key><string>]]></string>"),
       infoWith("<key>s</key><string>]]&gt;</string>")},
  };
}

// Each case runs under `Families/XmlSubset.RefusesTheFamilyAndReadsItsTwin/<name>`, with its name
// taken from the case.
INSTANTIATE_TEST_SUITE_P(Families, XmlSubset, ::testing::ValuesIn(subsetCases()),
                         [](const auto& info) { return info.param.name; });

// Lists as Xcode, plutil, CMake's bundle template and Python's plistlib
// write them, in XML and in binary.
class WrittenByTools : public ::testing::TestWithParam<const char*> {};

// Unlike the subset cases, these files come from disk. They cover both the XML and the binary
// form.
TEST_P(WrittenByTools, ReadWithTheGenuineValues) {
  // The file is opened in binary mode so the binary fixtures reach the reader byte for byte.
  std::ifstream file(std::string(UK_TEST_DATA_DIR) + "/" + GetParam(), std::ios::binary);
  // A fixture that cannot be opened stops the test here. It is not read as an empty list, which
  // the reader would refuse and so blame on the reader.
  ASSERT_TRUE(file);
  // The default-constructed iterator `{}` is the end-of-stream iterator, so the whole file is
  // copied.
  const test::Bytes bytes(std::istreambuf_iterator<char>(file), {});
  // The fixtures pass through the same entry point as the subset cases.
  const std::optional<PropertyList> list = propertyListWithData(bytes);
  // Stops before `*list` is used on a refused fixture.
  ASSERT_TRUE(list);
  // Checked one key at a time, so a failure names every key that differs, not just the first.
  EXPECT_EQ(stringAt(*list, "CFBundleIdentifier"), "test.kellix.Archiver");
  EXPECT_EQ(stringAt(*list, "CFBundleExecutable"), "Kellix");
  EXPECT_EQ(stringAt(*list, "CFBundlePackageType"), "APPL");
}

// Each file name is looked up relative to `UK_TEST_DATA_DIR`.
INSTANTIATE_TEST_SUITE_P(Fixtures, WrittenByTools,
                         ::testing::Values("Info.xml.plist", "Info.binary.plist",
                                           "Info.xcode.xml.plist", "Info.cmake.xml.plist",
                                           "Info.plistlib.xml.plist", "Info.plistlib.binary.plist"),
                         [](const auto& info) {
                           // Turns a file name into a test name Google Test accepts.
                           std::string name = info.param;
                           for (char& c : name) {
                             // The cast keeps `std::isalnum` away from negative `char` values,
                             // which it does not accept. Every other character becomes `_`, so
                             // `Info.xml.plist` names the test `Info_xml_plist`.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           // The six fixture names stay distinct after this mapping.
                           return name;
                         });

// What is read inside the subset is what Foundation reads.
TEST(XmlSubsetValues, TextDecodesReferencesAndCdataAsFoundationDoes) {
  // One string mixes the five named entities, a hex and a decimal character reference, a CDATA
  // section and trailing white space. The key uses `&amp;` too, so decoding applies to keys as
  // well as values.
  const std::optional<PropertyList> list = propertyListWithData(bytesOf(
      xmlPlist("<dict><key>a&amp;b</key><string>&lt;&gt;&quot;&apos;&#x4b;&#75;<![CDATA[&amp;<x>]]>"
               " \t</string></dict>")));
  // Refusal stops the test before the value check.
  ASSERT_TRUE(list);
  // Worked through, `&lt;&gt;&quot;&apos;` becomes `<>"'`, and `&#x4b;` and `&#75;` both become
  // `K` (0x4B is 75). The CDATA section adds `&amp;<x>` undecoded, and the final space and tab are
  // kept, not trimmed.
  EXPECT_EQ(stringAt(*list, "a&b"), "<>\"'KK&amp;<x> \t");
}

}  // namespace
}  // namespace uk::platform
