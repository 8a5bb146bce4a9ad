#include "merger/endpoint_lookup.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/text.h"

namespace merger {

namespace {

using platform::text::rtrim;

constexpr std::size_t kPackedBytes = 7;

// A text of up to 7 bytes as one integer: its bytes, then its length in the top byte,
// so that texts differing only in trailing NULs stay apart.
std::uint64_t packed(std::string_view s) {
  std::uint64_t code = static_cast<std::uint64_t>(s.size()) << 56;
  for (std::size_t i = 0; i < s.size(); ++i)
    code |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
  return code;
}

// A bijection of 64-bit words in which each input bit flips about half of the output
// bits (the finaliser of SplitMix64).
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

std::uint64_t pairOf(std::uint32_t end, std::uint32_t time) {
  return (static_cast<std::uint64_t>(end) << 32) | time;
}

template <typename Map, typename Key>
std::uint32_t findIn(const Map& map, const Key& k, std::uint32_t none) {
  auto it = map.find(k);
  return it == map.end() ? none : it->second;
}

// The number of `k` in `map`, giving it `next` when it has none yet.
template <typename Map, typename Key>
std::uint32_t numberIn(Map& map, const Key& k, std::uint32_t next) {
  if (auto it = map.find(k); it != map.end()) return it->second;
  map.emplace(typename Map::key_type(k), next);
  return next;
}

}  // namespace

EndpointLookup EndpointLookup::build(platform::WorkAreas& areas) {
  std::random_device entropy;
  EndpointLookup lookup(SeededHash{(static_cast<std::uint64_t>(entropy()) << 32) ^ entropy()});
  // Keys by record number: a record that could not be read is passed over by the scan
  // and keeps no key, so the arcs after it keep their own numbers.
  std::vector<std::uint32_t> beginKeys(areas.recCount(), kNone);
  std::vector<std::uint32_t> endKeys(areas.recCount(), kNone);
  // The arcs come slice by slice, so the time text mostly repeats from one record to the
  // next: its number is looked up only when it changes.
  std::string lastTime;
  std::uint32_t time = kNone;
  KeysOfTime recent;
  for (areas.goTop(); !areas.eof(); areas.skip()) {
    const auto timeText = rtrim(areas.field("time"));
    if (time == kNone || timeText != lastTime) {
      lastTime = timeText;
      time = lookup.addTime(timeText);
      ++recent.generation;
    }
    const std::size_t record = areas.recNo() - 1;
    beginKeys[record] = lookup.addKey(rtrim(areas.field("begin")), time, recent);
    endKeys[record] = lookup.addKey(rtrim(areas.field("end")), time, recent);
  }
  lookup.begins_.fill(beginKeys, lookup.keys_.size());
  lookup.ends_.fill(endKeys, lookup.keys_.size());
  return lookup;
}

std::span<const std::uint32_t> EndpointLookup::begins(std::string_view vnr2,
                                                      std::string_view vtime2) const {
  return begins_.of(key(vnr2, vtime2));
}

std::span<const std::uint32_t> EndpointLookup::ends(std::string_view vnr2,
                                                    std::string_view vtime2) const {
  return ends_.of(key(vnr2, vtime2));
}

EndpointLookup::Arcs EndpointLookup::of(std::string_view vnr2, std::string_view vtime2) const {
  const std::uint32_t k = key(vnr2, vtime2);
  return {begins_.of(k), ends_.of(k)};
}

// Records are read in ascending record number (record n is the n-th read), so a
// counting sort by key keeps each key's record numbers ascending.
void EndpointLookup::EndIndex::fill(const std::vector<std::uint32_t>& keyOfRecord,
                                    std::size_t keyCount) {
  offsets.assign(keyCount + 1, 0);
  for (std::uint32_t k : keyOfRecord)
    if (k != kNone) ++offsets[k + 1];
  for (std::size_t k = 0; k < keyCount; ++k) offsets[k + 1] += offsets[k];
  recnos.resize(offsets[keyCount]);
  std::vector<std::uint32_t> next(offsets.begin(), offsets.end() - 1);
  for (std::size_t i = 0; i < keyOfRecord.size(); ++i)
    if (keyOfRecord[i] != kNone) recnos[next[keyOfRecord[i]]++] = static_cast<std::uint32_t>(i + 1);
}

std::span<const std::uint32_t> EndpointLookup::EndIndex::of(std::uint32_t key) const {
  if (key == kNone || key + 1 >= offsets.size()) return {};
  return std::span(recnos).subspan(offsets[key], offsets[key + 1] - offsets[key]);
}

EndpointLookup::EndpointLookup(SeededHash hash)
    : shortEndIds_(hash), longEndIds_(0, hash), timeIds_(0, hash), keys_(hash) {}

std::size_t EndpointLookup::PackedIds::slotOf(std::uint64_t key) const {
  const std::size_t mask = keys_.size() - 1;
  std::size_t slot = hash_(key) & mask;
  while (numbers_[slot] != kNone && keys_[slot] != key) slot = (slot + 1) & mask;
  return slot;
}

std::uint32_t EndpointLookup::PackedIds::find(std::uint64_t key) const {
  if (size_ == 0) return kNone;
  return numbers_[slotOf(key)];
}

std::uint32_t EndpointLookup::PackedIds::number(std::uint64_t key, std::uint32_t next) {
  if (2 * (size_ + 1) > keys_.size()) grow();
  const std::size_t slot = slotOf(key);
  if (numbers_[slot] != kNone) return numbers_[slot];
  keys_[slot] = key;
  numbers_[slot] = next;
  ++size_;
  return next;
}

void EndpointLookup::PackedIds::grow() {
  std::vector<std::uint64_t> keys = std::move(keys_);
  std::vector<std::uint32_t> numbers = std::move(numbers_);
  const std::size_t capacity = std::max<std::size_t>(64, 2 * keys.size());
  keys_.assign(capacity, 0);
  numbers_.assign(capacity, kNone);
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (numbers[i] != kNone) {
      const std::size_t slot = slotOf(keys[i]);
      keys_[slot] = keys[i];
      numbers_[slot] = numbers[i];
    }
}

std::size_t EndpointLookup::SeededHash::operator()(std::uint64_t packed) const noexcept {
  return static_cast<std::size_t>(mix(packed ^ seed));
}

std::size_t EndpointLookup::SeededHash::operator()(std::string_view text) const noexcept {
  std::uint64_t h = mix(seed ^ text.size());
  for (std::size_t at = 0; at < text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, std::min<std::size_t>(8, text.size() - at));
    h = mix(h ^ word);
  }
  return static_cast<std::size_t>(h);
}

std::uint32_t EndpointLookup::endId(std::string_view endText) const {
  if (endText.size() <= kPackedBytes) return shortEndIds_.find(packed(endText));
  return findIn(longEndIds_, endText, kNone);
}

std::uint32_t EndpointLookup::timeId(std::string_view timeText) const {
  return findIn(timeIds_, timeText, kNone);
}

std::uint32_t EndpointLookup::key(std::string_view endText, std::string_view timeText) const {
  const std::uint32_t end = endId(endText);
  const std::uint32_t time = timeId(timeText);
  if (end == kNone || time == kNone) return kNone;
  return keys_.find(pairOf(end, time));
}

std::uint32_t EndpointLookup::addTime(std::string_view timeText) {
  return numberIn(timeIds_, timeText, static_cast<std::uint32_t>(timeIds_.size()));
}

std::uint32_t EndpointLookup::addKey(std::string_view endText, std::uint32_t time, KeysOfTime& recent) {
  const auto endCount = static_cast<std::uint32_t>(shortEndIds_.size() + longEndIds_.size());
  const std::uint32_t end = endText.size() <= kPackedBytes
                                ? shortEndIds_.number(packed(endText), endCount)
                                : numberIn(longEndIds_, endText, endCount);
  if (end < recent.byEnd.size() && recent.byEnd[end] >> 32 == recent.generation)
    return static_cast<std::uint32_t>(recent.byEnd[end]);
  const std::uint32_t key = keys_.number(pairOf(end, time), static_cast<std::uint32_t>(keys_.size()));
  if (end >= recent.byEnd.size()) recent.byEnd.resize(end + 1, 0);
  recent.byEnd[end] = (recent.generation << 32) | key;
  return key;
}

}  // namespace merger
