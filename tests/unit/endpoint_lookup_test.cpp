// The arc lookup: its hash spreads end texts aimed at one bucket of a plain hash, and it
// names arcs by their record numbers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "merger/endpoint_lookup.h"
#include "support/merge_fixture.h"
#include "support/run.h"

namespace {

using Hash = merger::EndpointLookup::SeededHash;

constexpr std::size_t kTexts = 80000;

template <typename Map>
std::size_t largestBucket(const Map& map) {
  std::size_t largest = 0;
  for (std::size_t b = 0; b < map.bucket_count(); ++b) largest = std::max(largest, map.bucket_size(b));
  return largest;
}

// Packed end texts that are all multiples of the bucket count: the identity hash puts every
// one of them into bucket 0, so that each insert walks all the texts before it.
TEST(EndpointLookupHash, PackedTextsAimedAtOneBucketSpreadOut) {
  for (std::uint64_t seed : {0ULL, 1ULL, 0x9e3779b97f4a7c15ULL}) {
    std::unordered_map<std::uint64_t, std::uint32_t, Hash> ids(0, Hash{seed});
    ids.reserve(kTexts);
    const std::uint64_t buckets = ids.bucket_count();
    for (std::uint64_t k = 1; k <= kTexts; ++k) ids.emplace((6ULL << 56) + k * buckets, 0);
    ASSERT_EQ(ids.bucket_count(), buckets);
    EXPECT_LE(largestBucket(ids), 16u) << "seed " << seed;
  }
}

// Long texts alike: eight bytes that the identity of their first word would aim at one
// bucket, then a tail that differs in its last byte only.
TEST(EndpointLookupHash, LongTextsAimedAtOneBucketSpreadOut) {
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids(0, Hash{42});
  ids.reserve(kTexts);
  const std::uint64_t buckets = ids.bucket_count();
  for (std::uint64_t k = 1; k <= kTexts; ++k) {
    std::string text(9, 'x');
    const std::uint64_t word = k * buckets;
    std::memcpy(text.data(), &word, sizeof word);
    ids.emplace(text, 0);
    text.back() = 'y';
    ids.emplace(text, 0);
  }
  EXPECT_LE(largestBucket(ids), 16u);
}

// The seed changes where texts go, not whether equal texts meet.
TEST(EndpointLookupHash, EqualTextsHashAlikeUnderOneSeed) {
  const Hash a{7}, b{8};
  EXPECT_EQ(a(std::string_view("slice 12")), a(std::string_view(std::string("slice 12"))));
  EXPECT_NE(a(std::string_view("slice 12")), b(std::string_view("slice 12")));
  EXPECT_NE(a(std::uint64_t{12}), b(std::uint64_t{12}));
}

// A record that the scan passes over (here hidden by a filter, as a record that can't be
// read is) keeps no key, and the arcs after it keep their own record numbers.
TEST(EndpointLookup, ArcsAfterARecordTheScanPassesOverKeepTheirNumbers) {
  testsupport::TempDir dir;
  testsupport::CurrentDir inDir{dir.path()};
  testsupport::RecordingAlerts alerts;
  platform::Runtime rt;
  rt.errors.setHandler(&alerts);
  testsupport::writeLoadedTables(rt, {}, {{"1", "2", "1", "1"}, {"1", "3", "1", "1"}, {"2", "1", "1", "1"}});
  rt.areas.select(1);
  rt.areas.use("edges");
  rt.areas.setFilter([&rt] { return rt.areas.recNo() != 2; });
  const auto lookup = merger::EndpointLookup::build(rt.areas);
  auto numbers = [](std::span<const std::uint32_t> arcs) { return std::vector<std::uint32_t>(arcs.begin(), arcs.end()); };
  EXPECT_EQ(numbers(lookup.begins("1", "1")), std::vector<std::uint32_t>{1});
  EXPECT_EQ(numbers(lookup.begins("2", "1")), std::vector<std::uint32_t>{3});
  EXPECT_EQ(numbers(lookup.ends("1", "1")), std::vector<std::uint32_t>{3});
  EXPECT_TRUE(lookup.ends("3", "1").empty());
  EXPECT_TRUE(alerts.alerts.empty());
}

}  // namespace
