/*
 * Pairs each prompt with one line read, and strips the quotes around an answer.
 */
#include "sys/answers.hpp"

namespace sys {

Answer StreamAnswers::read(std::string_view prompt, std::string& line) {
  (void)prompts_.write(prompt);
  const Answer::Got got = lines_.readLine(line);
  return {got, lines_.error()};  // none but for a failure
}

std::string unquoted(std::string answer) {
  // A lone quote is both front and back, hence the size test.
  if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"') {
    answer.pop_back();
    answer.erase(0, 1);
  }
  return answer;
}

}  // namespace sys
