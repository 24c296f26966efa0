# Writes OUTPUT, a C++ file that holds the site's fixed files as string
# constants: CSS (assets/style.css) and SCRIPT (assets/search.js).
#   cmake -DCSS=... -DSCRIPT=... -DOUTPUT=... -P embed_assets.cmake
file(READ "${CSS}" css)
file(READ "${SCRIPT}" script)
foreach(text IN ITEMS "${css}" "${script}")
  string(FIND "${text}" ")helphtml_asset\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "an asset holds the end of its raw string literal")
  endif()
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Made from tools/helphtml/assets by embed_assets.cmake; not to be edited.\n"
  "#include \"site_assets.h\"\n\nnamespace helphtml {\n\n"
  "const std::string_view kStyleSheet = R\"helphtml_asset(${css})helphtml_asset\";\n\n"
  "const std::string_view kSearchScript = R\"helphtml_asset(${script})helphtml_asset\";\n\n"
  "}  // namespace helphtml\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
