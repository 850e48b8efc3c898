# Writes OUTPUT, the bridge client as a classic script for a page's
# <script src>, from MODULE, the ES module that is its one source: the
# exports become globals of the page. Run by the build whenever it changes.
file(READ ${MODULE} source)
string(REGEX MATCHALL "\nexport (class|function|const) [A-Za-z_]+" exported "${source}")
set(globals "")
foreach(declaration IN LISTS exported)
  string(REGEX REPLACE ".* ([A-Za-z_]+)$" "\\1" name "${declaration}")
  string(APPEND globals "window.${name} = ${name};\n")
endforeach()
string(REGEX REPLACE "\nexport (class|function|const) " "\n\\1 " body "${source}")
get_filename_component(module_name ${MODULE} NAME)
file(WRITE ${OUTPUT} "// Made by the build from ${module_name}, the client's ES module; do not edit.\n"
                     "\"use strict\";\n${body}\n${globals}")
