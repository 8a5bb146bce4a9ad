// The arcs of `edges` by end point and time slice, built once for the label merge.
//
// For every vertex record the label merge needs the `edges` records whose `begin`
// (and then whose `end`), trailing blanks removed, is exactly the record's per-slice
// vertex number and whose `time`, trailing blanks removed, is exactly its time slice,
// in ascending record number. A record filter finds them by reading all of `edges`
// twice per vertex record; this lookup gives the same records in the same order from
// one pass over `edges`. Each distinct (end point text, time text) pair gets a key
// number; the record numbers of each key stand together, ascending, in one array
// (one array for begins, one for ends, with an offset array per key into each).
// End point texts of up to 7 bytes are numbered through an integer that packs them with
// their length; only longer ones and the few distinct time texts are kept as strings.
// That makes 8 bytes per arc for the record numbers, plus one hash entry per key.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/table.h"

namespace merger {

class EndpointLookup {
 public:
  // Reads every record of the table in the selected work area (no filter, no index),
  // from the first to the last; leaves that table at its end.
  static EndpointLookup build(platform::WorkAreas& areas);

  // Ascending record numbers of the arcs whose `begin` / `end` is `vnr2` in slice `vtime2`.
  std::span<const std::uint32_t> begins(std::string_view vnr2, std::string_view vtime2) const;
  std::span<const std::uint32_t> ends(std::string_view vnr2, std::string_view vtime2) const;
  // Both at once, for one look-up of the texts.
  struct Arcs {
    std::span<const std::uint32_t> begins;
    std::span<const std::uint32_t> ends;
  };
  Arcs of(std::string_view vnr2, std::string_view vtime2) const;

  // The hash of every map here. The texts come from the input, so a hash that the input
  // can aim at (the identity of a packed text, or any fixed function) lets crafted end
  // texts share one bucket and turns each insert into a walk over all of them. This one
  // takes a seed drawn anew for each lookup, and every bit of seed and text reaches every
  // bit of the hash. Texts are looked up by string_view, without a string per record.
  struct SeededHash {
    using is_transparent = void;
    std::uint64_t seed;
    std::size_t operator()(std::uint64_t packed) const noexcept;
    std::size_t operator()(std::string_view text) const noexcept;
  };

 private:
  explicit EndpointLookup(SeededHash hash);

  // One end of the arcs: the record numbers grouped by key, in CSR form.
  struct EndIndex {
    std::vector<std::uint32_t> offsets;  // key k owns recnos[offsets[k] .. offsets[k+1])
    std::vector<std::uint32_t> recnos;
    void fill(const std::vector<std::uint32_t>& keyOfRecord, std::size_t keyCount);
    std::span<const std::uint32_t> of(std::uint32_t key) const;
  };

  // Dense numbers for the end point texts and the time texts met while building; a
  // key is the pair of them. Lookups of texts never met give kNone.
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::uint32_t endId(std::string_view endText) const;
  std::uint32_t timeId(std::string_view timeText) const;
  std::uint32_t key(std::string_view endText, std::string_view timeText) const;
  std::uint32_t addTime(std::string_view timeText);
  // The key numbers given under the time text met last, by end id: the arcs come slice
  // by slice, so most keys are found here, in an array, without a look-up in `keys_`.
  // An entry holds the generation it was set in above its key; each new time text
  // starts a generation.
  struct KeysOfTime {
    std::vector<std::uint64_t> byEnd;
    std::uint64_t generation = 0;
  };
  std::uint32_t addKey(std::string_view endText, std::uint32_t time, KeysOfTime& recent);

 private:
  using TextIds = std::unordered_map<std::string, std::uint32_t, SeededHash, std::equal_to<>>;

  // Numbers of packed keys in one flat table (open addressing, linear probing, at most
  // half full): a lookup is one or two reads of adjacent memory, where a map of nodes
  // costs a cache miss or more per lookup, millions of times per merge.
  class PackedIds {
   public:
    explicit PackedIds(SeededHash hash) : hash_(hash) {}
    std::uint32_t find(std::uint64_t key) const;  // kNone when it has none
    // The number of `key`, giving it `next` when it has none yet.
    std::uint32_t number(std::uint64_t key, std::uint32_t next);
    std::size_t size() const { return size_; }

   private:
    std::size_t slotOf(std::uint64_t key) const;
    void grow();

    SeededHash hash_;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> numbers_;  // kNone marks a free slot
    std::size_t size_ = 0;
  };

  PackedIds shortEndIds_;  // texts of up to 7 bytes, packed
  TextIds longEndIds_;
  TextIds timeIds_;
  PackedIds keys_;  // (end id, time id) -> key number
  EndIndex begins_;
  EndIndex ends_;
};

}  // namespace merger
