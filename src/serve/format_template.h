// The parsed form of an edit-descriptor template, shared by the writer and
// the reader: a flat list of items (a group is a begin item that knows its
// end), parsed once and cached, and the one walk over them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zyt::fmt {

// Fields wider than this are rejected as malformed, which keeps hostile
// templates harmless.
constexpr int kMaxField = 1000;

enum class Op : std::uint8_t { Lit, A, I, F, E, G, X, Slash, Colon, Group };

struct Item {
  Op op;
  int rep = 1;  // repeat count (for X: count times the X count)
  int w = 0;    // field width; -1 for a bare A
  int d = 0;    // decimals (F, E, G), minimum digits for I (-1 none)
  int a = 0;    // literal: offset in the pool; group: index after its end
  int b = 0;    // literal: length
};

struct Parsed {
  bool ok = false;
  std::vector<Item> items;
  std::string pool;             // literal texts with doubled quotes undone
  int revert = 0;               // index where output resumes when values remain
  bool revert_has_value = false;
};

inline bool IsValueOp(Op op) { return op == Op::A || op == Op::I || op == Op::F || op == Op::E || op == Op::G; }

// The parsed template, from a small cache keyed by the template's address and
// verified against its content: a template given as a literal is parsed once.
// A malformed template comes back with ok false.
const Parsed& GetParsed(std::string_view tmpl);

// Runs items [b, e) of p against a walker, which does what writing or reading
// means for each item: Literal, Space (X), Slash and Value get the item and
// return false when the walk must end; ValuesLeft tells whether values or
// variables remain; End ends the walk at a colon with none left; Progress
// tells how far output or input and the value list have got. A group repeats
// until its count, or until a pass moves neither, since every further pass
// would do the same nothing. False when the walk has ended.
template <typename Walker>
bool Walk(const Parsed& p, std::size_t b, std::size_t e, Walker& w) {
  for (std::size_t i = b; i < e; ++i) {
    const Item& it = p.items[i];
    switch (it.op) {
      case Op::Lit:
        if (!w.Literal(it))
          return false;
        break;
      case Op::X:
        if (!w.Space(it))
          return false;
        break;
      case Op::Slash:
        if (!w.Slash(it))
          return false;
        break;
      case Op::Colon:
        if (!w.ValuesLeft()) {
          w.End();
          return false;
        }
        break;
      case Op::Group: {
        const auto end = static_cast<std::size_t>(it.a);
        for (int r = 0; r < it.rep; ++r) {
          const auto before = w.Progress();
          if (!Walk(p, i + 1, end, w))
            return false;
          if (w.Progress() == before)
            break;
        }
        i = end - 1;
        break;
      }
      default:
        for (int r = 0; r < it.rep; ++r)
          if (!w.Value(it))
            return false;
        break;
    }
  }
  return true;
}

}  // namespace zyt::fmt
