// The property-list reader: genuine lists in both encodings convert
// value for value; hostile ones are refused without crashing.

#include "platform/property_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/platform/divergent_property_lists.h"
#include "tests/platform/hostile_property_lists.h"
#include "tests/platform/platform_expectations.h"
#include "tests/platform/real_info_plists.h"

namespace uk::platform {
namespace {

using test::BinaryPlistWriter;
using test::Bytes;
using test::bytesOf;
using test::xmlPlist;

// Reads the fixture in binary mode so its bytes pass through unchanged. A file that fails to open
// is reported by name with EXPECT rather than ASSERT, so the test goes on and also fails at the
// parse or value checks that follow.
Bytes readFixture(const std::string& name) {
  std::ifstream file(std::string(UK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Returns the list's dictionary, or, after recording a failure, a static empty one. A wrong type
// then fails the test without dereferencing null, and every later lookup in it also reports its
// missing key.
const PlistDictionary& dictionary(const PropertyList& list) {
  const auto* value = std::get_if<PlistDictionary>(&list.value);
  EXPECT_NE(value, nullptr);
  static const PlistDictionary empty;
  return value ? *value : empty;
}

// Looks up a key and names it on failure. The static default list returned for a missing key keeps
// the returned reference valid for the caller's later checks.
const PropertyList& at(const PlistDictionary& dictionary, const std::string& key) {
  auto found = dictionary.find(key);
  EXPECT_NE(found, dictionary.end()) << key;
  static const PropertyList missing;
  return found != dictionary.end() ? found->second : missing;
}

// Returns a copy of alternative T, or a value-initialised T after recording a failure. A type
// mismatch therefore shows as a failed expectation plus an empty or zero value, not a crash.
template <typename T>
T as(const PropertyList& list) {
  const T* value = std::get_if<T>(&list.value);
  EXPECT_NE(value, nullptr);
  return value ? *value : T{};
}

// A boolean of the list; where the platform's reader gives booleans as the
// integers 1 and 0 (test::kBooleansReadAsIntegers), one of those.
bool boolean(const PropertyList& list) {
  // Only one branch is compiled per platform. In the integer form, any value other than 0 or 1 is
  // itself a failure, and only 1 maps to true.
  if constexpr (test::kBooleansReadAsIntegers) {
    const std::int64_t value = as<std::int64_t>(list);
    EXPECT_TRUE(value == 0 || value == 1) << value;
    return value == 1;
  } else {
    return as<bool>(list);
  }
}

// ---------------------------------------------------------------------------
// Genuine lists

class GenuineInfoPlist : public ::testing::TestWithParam<const char*> {};

// Runs once per encoding of the same Info.plist fixture and checks each kind of value the reader
// produces: multibyte UTF-8 strings, an integer, booleans, and arrays of dictionaries nested
// several levels deep.
TEST_P(GenuineInfoPlist, ParsesWithEveryValue) {
  std::optional<PropertyList> parsed = propertyListWithData(readFixture(GetParam()));
  ASSERT_TRUE(parsed);
  const PlistDictionary& info = dictionary(*parsed);
  EXPECT_EQ(as<std::string>(at(info, "CFBundleIdentifier")), "test.kellix.Archiver");
  EXPECT_EQ(as<std::string>(at(info, "CFBundleExecutable")), "Kellix");
  EXPECT_EQ(as<std::string>(at(info, "CFBundlePackageType")), "APPL");
  EXPECT_EQ(as<std::string>(at(info, "NSHumanReadableCopyright")),
            "\xC2\xA9 Kellix \xE2\x80\x94 Archiv f\xC3\xBCr Dateien");
  EXPECT_EQ(as<std::int64_t>(at(info, "DTSDKBuild")), 220301);
  EXPECT_EQ(boolean(at(info, "NSHighResolutionCapable")), true);

  const auto documentTypes = as<PlistArray>(at(info, "CFBundleDocumentTypes"));
  const auto exportedTypes = as<PlistArray>(at(info, "UTExportedTypeDeclarations"));
  // ASSERT rather than EXPECT, because the indexes 0 and 39 used below depend on these sizes.
  ASSERT_EQ(documentTypes.size(), 40u);
  ASSERT_EQ(exportedTypes.size(), 40u);
  const PlistDictionary& kelx = dictionary(documentTypes[0]);
  EXPECT_EQ(as<std::string>(at(kelx, "CFBundleTypeRole")), "Editor");
  EXPECT_EQ(boolean(at(kelx, "LSTypeIsPackage")), false);
  const auto extensions = as<PlistArray>(at(kelx, "CFBundleTypeExtensions"));
  ASSERT_EQ(extensions.size(), 1u);
  EXPECT_EQ(as<std::string>(extensions[0]), "kelx");
  // Index 39 is the last of the 40 exported declarations, so both ends of the long array are
  // checked.
  const PlistDictionary& last = dictionary(exportedTypes[39]);
  EXPECT_EQ(as<std::string>(at(last, "UTTypeIdentifier")), "test.kellix.archive.nsis");
  const PlistDictionary& tags = dictionary(at(last, "UTTypeTagSpecification"));
  // Reaches four levels down: declaration dictionary, tag dictionary, MIME type array, and that
  // array's first string.
  EXPECT_EQ(as<std::string>(as<PlistArray>(at(tags, "public.mime-type"))[0]), "application/x-nsis");
}

// The two fixture names are the parameter, so the same expectations must hold for the XML and the
// binary encoding.
INSTANTIATE_TEST_SUITE_P(BothEncodings, GenuineInfoPlist,
                         ::testing::Values("Info.xml.plist", "Info.binary.plist"));

// Every value type, the same in both encodings.
class EveryValueType : public ::testing::TestWithParam<bool> {};

TEST_P(EveryValueType, ConvertsExactly) {
  // The string value uses the three predefined entities, which must read back as bare characters
  // while every other byte, multibyte sequences included, comes through unchanged. The integers
  // span negative, small and the largest unsigned 64-bit value.
  const std::string xml = xmlPlist(
      "<dict>\n"
      "<key>string</key><string>Caf\xC3\xA9 e\xCC\x81 &lt;&amp;&gt; \xF0\x9F\x93\xA6</string>\n"
      "<key>empty string</key><string></string>\n"
      "<key>integer</key><integer>42</integer>\n"
      "<key>negative</key><integer>-7</integer>\n"
      "<key>large unsigned</key><integer>18446744073709551615</integer>\n"
      "<key>real</key><real>2.5</real>\n"
      "<key>true</key><true/>\n"
      "<key>false</key><false/>\n"
      "<key>date</key><date>2001-01-02T00:00:01Z</date>\n"
      "<key>early date</key><date>2000-12-31T23:59:59Z</date>\n"
      "<key>data</key><data>AAEC/w==</data>\n"
      "<key>array</key><array><integer>1</integer><string>two</string><array/></array>\n"
      "<key>dictionary</key><dict><key>inner</key><true/></dict>\n"
      "<key>empty dictionary</key><dict/>\n"
      "</dict>");
  // true selects the binary fixture, false the XML text above.
  const bool binary = GetParam();
  // The binary twin is the XML above as libplist writes it (plistutil -f bin).
  const Bytes bytes = binary ? readFixture("every_value_type.binary.plist") : bytesOf(xml);
  if (binary) {
    // Checks the binary magic, so this case cannot silently be testing an XML file.
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
  }

  std::optional<PropertyList> parsed = propertyListWithData(bytes);
  // On platforms whose reader takes no integers beyond the signed range, the binary form of the
  // largest unsigned value makes the whole parse fail. The XML case still runs to the end.
  if (!test::kReadsUnsignedBeyondSigned && binary) {
    EXPECT_FALSE(parsed) << "the reader raises on the 16-byte integer";
    return;
  }
  ASSERT_TRUE(parsed);
  const PlistDictionary& values = dictionary(*parsed);
  // Exactly 14 entries, one per key in the source, so none is dropped or added.
  EXPECT_EQ(values.size(), 14u);
  EXPECT_EQ(as<std::string>(at(values, "string")), "Caf\xC3\xA9 e\xCC\x81 <&> \xF0\x9F\x93\xA6");
  EXPECT_EQ(as<std::string>(at(values, "empty string")), "");
  EXPECT_EQ(as<std::int64_t>(at(values, "integer")), 42);
  EXPECT_EQ(as<std::int64_t>(at(values, "negative")), -7);
  // Cast back to unsigned: a reader that keeps all 64 bits gives 18446744073709551615, while one
  // that clamps gives the largest signed value, 9223372036854775807.
  EXPECT_EQ(static_cast<std::uint64_t>(as<std::int64_t>(at(values, "large unsigned"))),
            test::kReadsUnsignedBeyondSigned ? 18446744073709551615u : 9223372036854775807u);
  EXPECT_EQ(as<double>(at(values, "real")), 2.5);
  EXPECT_EQ(boolean(at(values, "true")), true);
  EXPECT_EQ(boolean(at(values, "false")), false);
  // Dates are seconds from 2001-01-01T00:00:00Z, so one day and one second later is 86400 + 1 =
  // 86401.
  EXPECT_EQ(as<PlistDate>(at(values, "date")).secondsSinceReferenceDate, 86401.0);
  // One second before the reference date gives -1, so earlier dates must come out negative.
  EXPECT_EQ(as<PlistDate>(at(values, "early date")).secondsSinceReferenceDate, -1.0);
  EXPECT_EQ(as<PlistData>(at(values, "data")).bytes, (std::vector<std::uint8_t>{0, 1, 2, 255}));
  const auto array = as<PlistArray>(at(values, "array"));
  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(as<std::int64_t>(array[0]), 1);
  EXPECT_EQ(as<std::string>(array[1]), "two");
  EXPECT_TRUE(as<PlistArray>(array[2]).empty());
  EXPECT_EQ(boolean(at(dictionary(at(values, "dictionary")), "inner")), true);
  EXPECT_TRUE(dictionary(at(values, "empty dictionary")).empty());
}

// Names the two instances "xml" and "binary" instead of gtest's numeric suffixes.
INSTANTIATE_TEST_SUITE_P(XmlAndBinary, EveryValueType, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "binary" : "xml"; });

// One table row: the test name suffix, the bytes, and whether a parse must succeed.
struct ShapeCase {
  std::string name;
  Bytes bytes;
  bool parses;
};

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, ParseOrNot) {
  // Skips only the case whose XML has no "<?" declaration, and only on readers that need one.
  if (!test::kReadsXmlWithoutDeclaration && GetParam().name == "xml_without_header") {
    GTEST_SKIP() << "this reader takes XML only after \"<?\"";
  }
  // Only success or failure is compared; the parsed values are not inspected.
  EXPECT_EQ(propertyListWithData(GetParam().bytes).has_value(), GetParam().parses);
}

std::vector<ShapeCase> shapeCases() {
  using test::nestedBinaryArrays;
  using test::nestedXmlArrays;
  // Refused shapes sit beside accepted neighbours where there is one, such as nesting 512 and 513.
  // A limit off by one in either direction therefore fails a row.
  std::vector<ShapeCase> cases = {
      {"empty", {}, false},
      {"xml_unclosed_dictionary", bytesOf(xmlPlist("<dict><key>a</key><string>b</string>")), false},
      {"xml_mismatched_tags", bytesOf(xmlPlist("<array></dict>")), false},
      {"xml_key_without_value", bytesOf("<plist><dict><key>a</key></plist>"), false},
      {"not_a_property_list", bytesOf("Hello, world, not a property list"), false},
      {"truncated_binary", bytesOf("bplist00\xA0"), false},
      // The deepest nesting allowed, and one level more.
      {"xml_nesting_512", bytesOf(nestedXmlArrays(512)), true},
      {"xml_nesting_513", bytesOf(nestedXmlArrays(513)), false},
      {"binary_nesting_512", nestedBinaryArrays(512), true},
      {"binary_nesting_513", nestedBinaryArrays(513), false},
      {"xml_comment_and_cdata",
       bytesOf(xmlPlist("<!-- a comment --><string>a<![CDATA[<b>&]]>c</string>")), true},
      {"xml_without_header", bytesOf("<plist><array><true/></array></plist>"), true},
  };
  {
    // Shared objects that stay small once expanded are how honest writers
    // store repeated values.
    BinaryPlistWriter writer;
    // The array's references repeat, so one object is reached several times. A reader that treated
    // every shared object as hostile would refuse this list.
    writer.add(writer.array({1, 1, 2, 2}));
    writer.add(BinaryPlistWriter::ascii("shared"));
    writer.add(writer.array({1}));
    cases.push_back({"binary_shared_objects", writer.finish(), true});
  }
  // The identifying keys written honestly by the same helpers as the
  // hostile ones below.
  cases.push_back({"binary_clean_identifier",
                   test::binaryInfoPlist(BinaryPlistWriter::ascii("test.kellix.Archiver")), true});
  // The same identifier stored as UTF-16 instead of ASCII must also be accepted.
  cases.push_back({"binary_clean_utf16_identifier",
                   test::binaryInfoPlist(BinaryPlistWriter::utf16(u"test.kellix.Archiver")), true});
  // Two UTF-16 units that form a surrogate pair must combine into one character, not be refused as
  // unpaired halves.
  cases.push_back({"binary_paired_surrogates",
                   test::binaryInfoPlist(BinaryPlistWriter::utf16(u"Kellix \xD83D\xDCE6")), true});
  cases.push_back(
      {"xml_clean_identifier", bytesOf(test::xmlInfoPlist("test.kellix.Archiver")), true});
  // Decimal and hexadecimal character references, including one beyond the 16-bit range, must be
  // accepted inside the identifier.
  cases.push_back({"xml_character_references",
                   bytesOf(test::xmlInfoPlist("test.kellix.&#65;rchiver&#x1F4E6;")), true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Shapes, ::testing::ValuesIn(shapeCases()),
                         [](const auto& info) { return info.param.name; });

// The top level need not be a dictionary: an array comes back as an array, with its items in
// order.
TEST(PropertyListShapes, ArrayAtTopLevelGivesAnArray) {
  std::optional<PropertyList> parsed =
      propertyListWithData(bytesOf(xmlPlist("<array><string>a</string><true/></array>")));
  ASSERT_TRUE(parsed);
  const auto array = as<PlistArray>(*parsed);
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(as<std::string>(array[0]), "a");
  EXPECT_EQ(boolean(array[1]), true);
}

TEST(PropertyListShapes, StringAtTopLevelGivesAString) {
  std::optional<PropertyList> parsed =
      propertyListWithData(bytesOf(xmlPlist("<string>a</string>")));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(as<std::string>(*parsed), "a");
}

TEST(PropertyListShapes, RepeatedBinaryKeyIsRefused) {
  // Foundation keeps the first of two values and libplist the last, so
  // neither may decide.
  BinaryPlistWriter writer;
  // Two entries share the same key reference but have different values. The test requires the
  // whole list to be refused rather than either value being picked.
  writer.add(writer.dictionary({1, 1}, {2, 3}));
  writer.add(BinaryPlistWriter::ascii("CFBundleIdentifier"));
  writer.add(BinaryPlistWriter::ascii("first"));
  writer.add(BinaryPlistWriter::ascii("last"));
  EXPECT_FALSE(propertyListWithData(writer.finish()));
}

// ---------------------------------------------------------------------------
// Lists in the shapes real applications ship

struct RealShapeCase {
  std::string name;
  test::RealShape shape;
};

// gtest prints parameters with this overload, found by argument-dependent lookup, so a failure
// shows the case name instead of a dump of the shape's fields.
void PrintTo(const RealShapeCase& value, std::ostream* out) { *out << value.name; }

class RealInfoPlist : public ::testing::TestWithParam<RealShapeCase> {};

// Each row builds its shape with realInfoPlist. The test checks the three identifying values and
// also values spread through the rest of the long list, so a reader that stops early or skips
// sections fails.
TEST_P(RealInfoPlist, ReadsWithTheGenuineValuesAndEveryOther) {
  const test::RealShape& shape = GetParam().shape;
  if (!test::kReadsXmlWithoutDeclaration && !shape.declaration) {
    GTEST_SKIP() << "this reader takes XML only after \"<?\"";
  }
  // A UTF-8 byte order mark and both UTF-16 encodings put bytes before "<?", so readers that need
  // the declaration first skip these cases.
  if (!test::kReadsXmlAfterByteOrderMark &&
      (shape.byteOrderMark || shape.encoding != test::RealShape::Encoding::utf8)) {
    GTEST_SKIP() << "this reader takes XML only after \"<?\"";
  }
  const Bytes bytes = test::realInfoPlist(shape);
  std::optional<PropertyList> parsed = propertyListWithData(bytes);
  // The byte count in the message shows how large the refused output was.
  ASSERT_TRUE(parsed) << bytes.size() << " bytes";
  const PlistDictionary& info = dictionary(*parsed);
  EXPECT_EQ(as<std::string>(at(info, "CFBundleIdentifier")), "test.kellix.Archiver");
  EXPECT_EQ(as<std::string>(at(info, "CFBundleExecutable")), "Kellix");
  EXPECT_EQ(as<std::string>(at(info, "CFBundlePackageType")), "APPL");
  // The rest of the list is read too, value for value.
  EXPECT_EQ(as<std::string>(at(info, "NSHumanReadableCopyright")), test::kRealCopyright);
  // With repeatedKeys the version is first written as 7400 and later as 7410; expecting 7410 shows
  // the last value wins. The icon file likewise comes after an earlier "Old".
  EXPECT_EQ(as<std::string>(at(info, "CFBundleVersion")), "7410");
  EXPECT_EQ(as<std::string>(at(info, "CFBundleIconFile")), "Kellix");
  // The self-closing <string/> must read as an empty string, not as a missing value.
  EXPECT_EQ(as<std::string>(at(info, "SUPublicEDKey")), "");
  EXPECT_TRUE(dictionary(at(info, "LSEnvironment")).empty());
  const auto documents = as<PlistArray>(at(info, "CFBundleDocumentTypes"));
  // One document type per format, so 60 entries.
  ASSERT_EQ(documents.size(), test::realArchiveFormats().size());
  // The last format in the list, kelx, is the only one written with rank Owner.
  EXPECT_EQ(as<std::string>(at(dictionary(documents.back()), "LSHandlerRank")), "Owner");
  EXPECT_EQ(as<PlistArray>(at(info, "UTImportedTypeDeclarations")).size(),
            test::realArchiveFormats().size() - 1);
  const auto exported = as<PlistArray>(at(info, "UTExportedTypeDeclarations"));
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(as<std::string>(at(dictionary(exported[0]), "UTTypeIdentifier")), "test.kellix.kelx");
  const auto services = as<PlistArray>(at(info, "NSServices"));
  ASSERT_EQ(services.size(), 1u);
  // The entities &lt; and &gt; in the service's menu title must read back as angle brackets.
  EXPECT_EQ(as<std::string>(at(dictionary(at(dictionary(services[0]), "NSMenuItem")), "default")),
            "Compress with Kellix <fast>");
}

std::vector<RealShapeCase> realShapeCases() {
  using Shape = test::RealShape;
  // Starts each case from the defaults and applies one edit, so each row differs from the default
  // shape only in the fields it names.
  auto shape = [](auto edit) {
    Shape s;
    edit(s);
    return s;
  };
  return {
      {"as_xcode_writes_it", Shape{}},
      {"crlf_line_ends", shape([](Shape& s) { s.crlf = true; })},
      {"comments_inside_dictionaries", shape([](Shape& s) { s.comments = true; })},
      {"utf8_byte_order_mark", shape([](Shape& s) { s.byteOrderMark = true; })},
      {"utf8_byte_order_mark_without_declaration", shape([](Shape& s) {
         s.byteOrderMark = true;
         s.declaration = false;
       })},
      {"utf8_byte_order_mark_and_crlf", shape([](Shape& s) {
         s.byteOrderMark = true;
         s.crlf = true;
       })},
      {"utf16_little_endian",
       shape([](Shape& s) { s.encoding = Shape::Encoding::utf16LittleEndian; })},
      {"utf16_big_endian", shape([](Shape& s) { s.encoding = Shape::Encoding::utf16BigEndian; })},
      {"system_document_type_and_old_version", shape([](Shape& s) {
         // A SYSTEM document type naming a local file, together with an older version attribute,
         // must still be accepted.
         s.documentType =
             "<!DOCTYPE plist SYSTEM \"file://localhost/System/Library/DTDs/PropertyList.dtd\">\n";
         s.plistTag = "<plist version=\"0.9\">";
       })},
      {"document_type_without_identifiers", shape([](Shape& s) {
         s.documentType = "<!DOCTYPE plist>\n";
         s.plistTag = "<plist>";
       })},
      {"no_declaration", shape([](Shape& s) { s.declaration = false; })},
      {"no_declaration_nor_document_type", shape([](Shape& s) {
         s.declaration = false;
         // Clearing the document type leaves the plist tag as the first markup in the text.
         s.documentType.clear();
       })},
      {"unrelated_keys_repeated", shape([](Shape& s) { s.repeatedKeys = true; })},
      {"identifier_repeated_genuine_last", shape([](Shape& s) {
         // The identifier is written twice with the genuine value last, and the test expects the
         // genuine one.
         s.identifierEntries =
             "<key>CFBundleIdentifier</key><string>test.kellix.Helper</string>\n"
             "\t<key>CFBundleIdentifier</key><string>test.kellix.Archiver</string>\n";
       })},
      {"everything_at_once", shape([](Shape& s) {
         // Combines the mark, CRLF, comments and repeated keys with a document type that already
         // ends in CRLF.
         s.byteOrderMark = true;
         s.crlf = true;
         s.comments = true;
         s.repeatedKeys = true;
         s.documentType = "<!DOCTYPE plist SYSTEM \"PropertyList.dtd\">\r\n";
       })},
  };
}

// Names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Table, RealInfoPlist, ::testing::ValuesIn(realShapeCases()),
                         [](const auto& info) { return info.param.name; });

// A key written twice in an XML dictionary reads with its last value, however
// it is spelt, in either order: the repeated identifier decides by the value
// that comes last.
TEST(PropertyListShapes, RepeatedXmlKeyReadsItsLastValue) {
  // Three spellings of the same key: plain, with a character reference, and split by a CDATA
  // section. All three must read as the plain key.
  for (const std::string spelling :
       {"CFBundleIdentifier", "&#67;FBundleIdentifier", "CFBundle<![CDATA[Identifier]]>"}) {
    // Readers that drop CDATA in text would read a different key, so that spelling is skipped on
    // them.
    if (!test::kReadsCdataInText && spelling.find("CDATA") != std::string::npos) continue;
    // Both orders are tried, so a reader that preferred one particular value would fail one of
    // them.
    for (const auto& [first, last] : {std::pair{"test.kellix.Helper", "test.kellix.Archiver"},
                                      std::pair{"test.kellix.Archiver", "test.kellix.Helper"}}) {
      const std::string entries = "<key>CFBundleIdentifier</key><string>" + std::string(first) +
                                  "</string>\n<key>" + spelling + "</key><string>" + last +
                                  "</string>\n";
      const std::optional<PropertyList> parsed = propertyListWithData(bytesOf(xmlPlist(
          "<dict>\n" + entries + "<key>CFBundleExecutable</key><string>Kellix</string>\n</dict>")));
      ASSERT_TRUE(parsed) << spelling;
      const PlistDictionary& info = dictionary(*parsed);
      // Two entries rather than three shows the differently spelt key merged with the plain one.
      EXPECT_EQ(info.size(), 2u) << spelling;
      EXPECT_EQ(as<std::string>(at(info, "CFBundleIdentifier")), last) << spelling;
    }
  }
}

// ---------------------------------------------------------------------------
// Lists that Foundation and libplist read differently: refused here and on a
// Mac, while each genuine twin reads with the three genuine values.

class DivergentInfoPlist : public ::testing::TestWithParam<test::DivergentList> {};

TEST_P(DivergentInfoPlist, ForgedIsRefusedAndTwinReads) {
  // The forged list is refused first. The genuine twin's successful read then shows the refusal
  // comes from the forgery, not from a reader that fails on everything.
  EXPECT_FALSE(propertyListWithData(GetParam().forged));
  if (!test::kReadsCdataInText && GetParam().name == "xml_key_with_leading_byte_order_mark_cdata") {
    GTEST_SKIP() << "this reader drops the twin's CDATA section and reads another key";
  }
  std::optional<PropertyList> twin = propertyListWithData(GetParam().genuine);
  ASSERT_TRUE(twin);
  const PlistDictionary& info = dictionary(*twin);
  EXPECT_EQ(as<std::string>(at(info, "CFBundleIdentifier")), "test.kellix.Archiver");
  EXPECT_EQ(as<std::string>(at(info, "CFBundleExecutable")), "Kellix");
  EXPECT_EQ(as<std::string>(at(info, "CFBundlePackageType")), "APPL");
}

INSTANTIATE_TEST_SUITE_P(Table, DivergentInfoPlist,
                         ::testing::ValuesIn(test::divergentPropertyLists()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Hostile lists

class HostileInfoPlist : public ::testing::TestWithParam<test::HostileInput> {};

// Each hostile input only has to be refused; a crash during the parse fails the run.
TEST_P(HostileInfoPlist, IsRefused) { EXPECT_FALSE(propertyListWithData(GetParam().bytes)); }

INSTANTIATE_TEST_SUITE_P(Table, HostileInfoPlist, ::testing::ValuesIn(test::hostilePropertyLists()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace uk::platform
