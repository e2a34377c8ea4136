# SPDX-License-Identifier: Apache-2.0
# cmake -DGZIP=<gzip> -DIN=<file> -DOUT=<file.gz> -P this: compresses IN into
# OUT at the highest level, without name or time stamp (-n), so that builds
# are reproducible; Debian wants man pages so. build_man_page.cmake includes
# it with the same variables set.
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT}
                RESULT_VARIABLE zt_gzip_result)
if(NOT zt_gzip_result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
