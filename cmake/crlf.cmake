# Copies a text file with Windows line breaks: every LF becomes CR LF, and
# a CR LF already there stays one.
#   cmake -DINPUT=file -DOUTPUT=file -P crlf.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
