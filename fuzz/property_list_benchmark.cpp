// Times the property-list reader on each hostile input of the test table, on
// the genuine fixtures, and on an archiver's Info.plist in the shapes real
// apps ship (about 80 KB) beside a minimal one: the pre-check alone, then the
// whole read (pre-check, libplist and conversion).

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/property_list.h"
#include "platform/property_list_guard/guard.h"
#include "tests/platform/hostile_property_lists.h"
#include "tests/platform/real_info_plists.h"

namespace {

void parse(benchmark::State& state, uk::test::Bytes bytes) {
  for (auto _ : state) benchmark::DoNotOptimize(uk::platform::propertyListWithData(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void precheck(benchmark::State& state, uk::test::Bytes bytes) {
  for (auto _ : state) benchmark::DoNotOptimize(uk::platform::propertyListIsSafeToParse(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

uk::test::Bytes fixture(const std::string& name) {
  std::ifstream file(std::string(UK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return uk::test::Bytes(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* name : {"Info.xml.plist", "Info.binary.plist"}) {
    benchmark::RegisterBenchmark((std::string("genuine/") + name).c_str(), parse, fixture(name));
  }
  using Shape = uk::test::RealShape;
  Shape utf16;
  utf16.encoding = Shape::Encoding::utf16LittleEndian;
  Shape marked;
  marked.byteOrderMark = true;
  const std::pair<std::string, uk::test::Bytes> real[] = {
      {"real", uk::test::realInfoPlist({})},
      {"real_with_byte_order_mark", uk::test::realInfoPlist(marked)},
      {"real_utf16", uk::test::realInfoPlist(utf16)},
      {"minimal", uk::test::bytesOf(uk::test::xmlInfoPlist("test.kellix.Archiver"))}};
  for (const auto& [name, bytes] : real) {
    benchmark::RegisterBenchmark(("precheck/" + name).c_str(), precheck, bytes);
    benchmark::RegisterBenchmark(("read/" + name).c_str(), parse, bytes);
  }
  for (const uk::test::HostileInput& input : uk::test::hostilePropertyLists()) {
    benchmark::RegisterBenchmark(("hostile/" + input.name).c_str(), parse, input.bytes);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
