// The edit-descriptor formatter: arbitrary templates with arbitrary values,
// written into exactly sized line blocks and into unbounded lines, and read
// back into exactly sized variables.
//   line 1: the template
//   "w W N": width and number of the output lines (default 80 x 20)
//   "i INT", "r DOUBLE", "f FLOAT", "s TEXT": values for output
//   "I", "F", "D", "T LEN": variables for input
//   "< TEXT": the line the template reads (default: line 1 itself)
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "serve/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zyt::FmtArg;
  using zyt::FmtVar;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = zyt_fuzz::SplitLines(text);
  if (lines.empty())
    return 0;
  const std::string_view tmpl = lines[0];
  int width = 80, nlines = 20;
  std::string_view input = tmpl;
  std::vector<std::string> texts;  // owned storage of the text values
  texts.reserve(lines.size());
  struct Value {
    char kind;
    long long i;
    double r;
    float f;
    std::size_t text;
  };
  std::vector<Value> values;
  std::vector<char> varKinds;
  std::vector<int> varLens;
  for (std::size_t k = 1; k < lines.size() && k < 64; ++k) {
    std::string_view v = lines[k];
    if (v.empty())
      continue;
    const char tag = v[0];
    v.remove_prefix(std::min<std::size_t>(2, v.size()));
    switch (tag) {
      case 'w':
        width = std::clamp(zyt_fuzz::ParseInt(v), 1, 300);
        nlines = std::clamp(zyt_fuzz::ParseInt(v), 1, 25);
        break;
      case 'i': values.push_back({'i', zyt_fuzz::ParseInt(v), 0, 0, 0}); break;
      case 'r': {
        std::string tok(v);
        values.push_back({'r', 0, std::strtod(tok.c_str(), nullptr), 0, 0});
        break;
      }
      case 'f': values.push_back({'f', 0, 0, zyt_fuzz::ParseFloat(v), 0}); break;
      case 's':
        texts.emplace_back(v);
        values.push_back({'s', 0, 0, 0, texts.size() - 1});
        break;
      case 'I': case 'F': case 'D':
        varKinds.push_back(tag);
        varLens.push_back(0);
        break;
      case 'T':
        varKinds.push_back('T');
        varLens.push_back(std::clamp(zyt_fuzz::ParseInt(v), 0, 200));
        break;
      case '<': input = v; break;
      default: break;
    }
  }
  std::vector<FmtArg> args;
  for (const Value& v : values) {
    switch (v.kind) {
      case 'i': args.emplace_back(v.i); break;
      case 'r': args.emplace_back(v.r); break;
      case 'f': args.emplace_back(v.f); break;
      default: args.emplace_back(std::string_view(texts[v.text])); break;
    }
  }
  // Output into a block the formatter must not step out of.
  std::vector<char> block(static_cast<std::size_t>(width) * static_cast<std::size_t>(nlines), '\x01');
  zyt::FormatWrite(block.data(), width, nlines, tmpl, args);
  std::vector<std::string> out;
  zyt::FormatLines(out, tmpl, args);

  // Input into variables of exactly their own size.
  std::vector<int> ints(varKinds.size());
  std::vector<float> floats(varKinds.size());
  std::vector<double> doubles(varKinds.size());
  std::vector<std::vector<char>> strs(varKinds.size());
  std::vector<FmtVar> vars;
  for (std::size_t k = 0; k < varKinds.size(); ++k) {
    switch (varKinds[k]) {
      case 'I': vars.emplace_back(ints[k]); break;
      case 'F': vars.emplace_back(floats[k]); break;
      case 'D': vars.emplace_back(doubles[k]); break;
      default:
        strs[k].assign(static_cast<std::size_t>(varLens[k]), '\x01');
        vars.emplace_back(std::span<char>(strs[k]));
        break;
    }
  }
  zyt::FormatRead(input, tmpl, vars);
  return 0;
}
