#include "sys/answers.hpp"

namespace sys {

Answer StreamAnswers::read(std::string_view prompt, std::string& line) {
  (void)prompts_.write(prompt);
  switch (lines_.readLine(line)) {
    case listing::LineReader::Got::line:
      return {Answer::Got::line, {}};
    case listing::LineReader::Got::end:
      return {Answer::Got::end, {}};
    case listing::LineReader::Got::failed:
      break;
  }
  return {Answer::Got::failed, lines_.error()};
}

std::string unquoted(std::string answer) {
  if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"') {
    answer.pop_back();
    answer.erase(0, 1);
  }
  return answer;
}

}  // namespace sys
