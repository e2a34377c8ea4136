# SPDX-License-Identifier: Apache-2.0
# cmake -DSCDOC=<scdoc> -DGZIP=<gzip> -DSOURCE=<page>.scd -DPAGE=<page>
#   -P this: turns the scdoc source into the roff page <page> and <page>.gz.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${PAGE}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${PAGE})
  message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
# No hyphenation: paths and program names are copied from the page. scdoc
# turns it off before the .TH line, which turns it back on, so again after.
file(READ ${PAGE} roff)
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
file(WRITE ${PAGE} "${roff}")
set(IN ${PAGE})
set(OUT ${PAGE}.gz)
include(${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake)
