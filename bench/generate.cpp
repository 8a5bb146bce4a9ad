// Writes a realistic series of time slices, kesp1.net .. kesp<S>.net, for the benchmark.
//
//   korvinta_generate <folder> <slices> <vertices per slice> <arcs per slice> [pool] [seed]
//
// Every slice draws its labels from one shared pool, so most labels recur across slices;
// about one line in 200 repeats a label already drawn in the same slice. A tenth of the
// labels hold blanks. Coordinates have four decimals. Arcs join the slice's own vertices
// (1..n), and about one arc in 500 names an end point past n, which matches no vertex.
// Every third slice has CRLF line ends. The same arguments always give the same bytes:
// the random numbers come from mt19937_64 and are mapped to ranges by plain arithmetic,
// not by the library's distributions, whose results differ between implementations.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct SeriesShape {
  std::filesystem::path folder;
  long long slices = 0;
  long long vertices = 0;  // vertex lines per slice
  long long arcs = 0;      // arc lines per slice
  long long pool = 0;      // distinct labels to draw from
  std::uint64_t seed = 1;
};

// One in this many vertex lines repeats a label of its own slice.
constexpr std::uint64_t kRepeatInSlice = 200;
// One in this many arcs has an end point that no vertex of the slice carries.
constexpr std::uint64_t kUnmatchedEnd = 500;
// Every this-many-th slice is written with CRLF line ends.
constexpr long long kCrlfEvery = 3;

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : engine_(seed) {}
  // 0 .. bound-1; the tiny modulo bias does not matter for test data.
  std::uint64_t below(std::uint64_t bound) { return engine_() % bound; }
  bool oneIn(std::uint64_t n) { return below(n) == 0; }
  // A coordinate "0.xxxx": six characters, the width of `xpos`, `ypos` and `zval`.
  std::string coordinate() {
    char digits[8];
    std::snprintf(digits, sizeof digits, "0.%04u", static_cast<unsigned>(below(10000)));
    return digits;
  }
  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[below(i)]);
  }

 private:
  std::mt19937_64 engine_;
};

constexpr std::string_view kGivenNames[] = {"Ana",   "Boris", "Cvetka", "Darko", "Eva",
                                            "Franc", "Greta", "Hana",   "Igor",  "Jana"};
constexpr std::string_view kFamilyNames[] = {"Novak", "Horvat", "Kranjc", "Zupan", "Potocnik",
                                             "Kovac", "Mlakar", "Vidmar", "Golob", "Turk"};
constexpr std::string_view kPrefixes[] = {"n", "org-", "P", "actor_", "k"};

// The label of pool entry `id`: unique per id, a tenth of them with blanks.
std::string poolLabel(long long id, Draw& draw) {
  const std::string number = std::to_string(id);
  if (draw.oneIn(10)) {
    return std::string(kGivenNames[draw.below(std::size(kGivenNames))]) + " " +
           std::string(kFamilyNames[draw.below(std::size(kFamilyNames))]) + " " + number;
  }
  return std::string(kPrefixes[draw.below(std::size(kPrefixes))]) + number;
}

std::vector<std::string> labelPool(long long size, Draw& draw) {
  std::vector<std::string> pool;
  pool.reserve(static_cast<std::size_t>(size));
  for (long long id = 1; id <= size; ++id) pool.push_back(poolLabel(id, draw));
  return pool;
}

// The labels of one slice: `count` distinct pool entries in random order, a few of
// them replaced by a label drawn earlier in the same slice.
std::vector<const std::string*> sliceLabels(const std::vector<std::string>& pool, long long count,
                                            Draw& draw) {
  std::vector<std::size_t> order(pool.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  draw.shuffle(order);
  std::vector<const std::string*> labels;
  labels.reserve(static_cast<std::size_t>(count));
  for (long long i = 0; i < count; ++i) {
    const bool repeat = !labels.empty() && draw.oneIn(kRepeatInSlice);
    labels.push_back(repeat ? labels[draw.below(labels.size())]
                            : &pool[order[static_cast<std::size_t>(i) % order.size()]]);
  }
  return labels;
}

void writeSlice(const SeriesShape& shape, long long slice, const std::vector<std::string>& pool,
                Draw& draw) {
  const std::string eol = slice % kCrlfEvery == 0 ? "\r\n" : "\n";
  const auto path = shape.folder / ("kesp" + std::to_string(slice) + ".net");
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    std::cerr << "cannot create " << path << "\n";
    std::exit(1);
  }
  std::string text;
  text.reserve(1 << 20);
  auto flushIfLarge = [&] {
    if (text.size() > (1u << 20)) {
      out << text;
      text.clear();
    }
  };

  text += "*Vertices " + std::to_string(shape.vertices) + eol;
  const auto labels = sliceLabels(pool, shape.vertices, draw);
  for (long long i = 0; i < shape.vertices; ++i) {
    text += "  " + std::to_string(i + 1) + " \"" + *labels[static_cast<std::size_t>(i)] + "\"  " +
            draw.coordinate() + "  " + draw.coordinate() + "  0.5000" + eol;
    flushIfLarge();
  }

  text += "*Arcs" + eol;
  const auto n = static_cast<std::uint64_t>(shape.vertices);
  for (long long a = 0; a < shape.arcs; ++a) {
    const std::uint64_t begin = 1 + draw.below(n);
    const std::uint64_t end = draw.oneIn(kUnmatchedEnd) ? n + 1 + draw.below(9) : 1 + draw.below(n);
    text += std::to_string(begin) + " " + std::to_string(end) + " 1" + eol;
    flushIfLarge();
  }
  out << text;
  if (!out.flush()) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
}

long long wholeArgument(const char* text, std::string_view name) {
  long long value = 0;
  const std::string_view s(text);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size() || value < 0) {
    std::cerr << "korvinta_generate: " << name << " must be a whole number, not '" << s << "'\n";
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    std::cerr << "usage: korvinta_generate <folder> <slices> <vertices per slice> "
                 "<arcs per slice> [label pool, default 3/2 x vertices] [seed, default 1]\n";
    return 2;
  }
  SeriesShape shape;
  shape.folder = argv[1];
  shape.slices = wholeArgument(argv[2], "slices");
  shape.vertices = wholeArgument(argv[3], "vertices per slice");
  shape.arcs = wholeArgument(argv[4], "arcs per slice");
  shape.pool = argc > 5 ? wholeArgument(argv[5], "label pool") : shape.vertices * 3 / 2;
  shape.seed = argc > 6 ? static_cast<std::uint64_t>(wholeArgument(argv[6], "seed")) : 1;
  if (shape.pool < 1 || shape.vertices < 1) {
    std::cerr << "korvinta_generate: the label pool and the vertices per slice must be at least 1\n";
    return 2;
  }

  std::filesystem::create_directories(shape.folder);
  Draw draw(shape.seed);
  const auto pool = labelPool(shape.pool, draw);
  for (long long slice = 1; slice <= shape.slices; ++slice) writeSlice(shape, slice, pool, draw);
  return 0;
}
