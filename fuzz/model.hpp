// A deliberately plain model of a transfer, for the fuzz targets to check
// the program against: the whole listing in memory, split into lines, each
// group of nine mapped by the field table. It shares no code with the
// program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz_model {

// The lines of `text`: LF ends a line, and a CR just before that LF goes
// with it; a last line without LF ends at the end of the text, CR and all.
inline std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::string line(text.substr(start, lf - start));
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

// The output listing for `input`, with `lineBreak` after every line.
inline std::string transfer(std::string_view input, std::string_view lineBreak) {
  const std::string rule(60, '*');
  const std::vector<std::string> lines = splitLines(input);
  std::string out;
  const auto emit = [&](const std::string& line) {
    out += line;
    out += lineBreak;
  };
  emit(lines.empty() ? std::string() : lines[0]);
  emit(rule);
  for (std::size_t first = 1; first < lines.size(); first += 9) {
    std::vector<std::string> f(9);
    for (std::size_t k = 0; k < 9 && first + k < lines.size(); ++k) {
      f[k] = lines[first + k];
    }
    emit(f[0] + " " + f[6] + " " + f[3]);
    emit(f[1]);
    emit(f[5] + ", " + f[8]);
    emit("(H)" + f[4]);
    emit("(C)" + f[2]);
    emit("(W)" + f[7]);
    emit(rule);
  }
  return out;
}

}  // namespace fuzz_model
