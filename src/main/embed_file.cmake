# cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DFUNCTION=<name> -P embed_file.cmake
# Writes a C++ source that defines gridlark::<name>() returning the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "#include <span>\n"
  "namespace gridlark {\n"
  "namespace { const unsigned char bytes[] = {${bytes}}; }\n"
  "std::span<const unsigned char> ${FUNCTION}() { return bytes; }\n"
  "}  // namespace gridlark\n")
