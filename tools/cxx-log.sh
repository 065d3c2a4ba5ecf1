#!/bin/sh
# A C++ compiler for tests of the build scripts: appends its arguments (one call a
# line) to $CXX_LOG, then runs ${CXX_LOG_REAL:-c++} with them.
printf '%s\n' "$*" >>"${CXX_LOG:?CXX_LOG names the log file}"
exec "${CXX_LOG_REAL:-c++}" "$@"
