#!/usr/bin/env bash
# Builds the Release kit of the install and package tests: the programs as
# make install and make package build them (Release, no tests), in a folder
# of its own; a second run only builds what changed.
#
#   release_kit.sh SOURCE KIT GENERATOR CXX
set -euo pipefail
SOURCE=$1
KIT=$2
GENERATOR=$3
CXX=$4
mkdir -p "$KIT"
cmake -S "$SOURCE" -B "$KIT" -G "$GENERATOR" -DCMAKE_BUILD_TYPE=Release -DVECTHELP_TESTS=OFF \
  -DCMAKE_CXX_COMPILER="$CXX" > "$KIT/configure.log" 2>&1 \
  || { cat "$KIT/configure.log"; exit 1; }
# Four jobs: the kit builds while the rest of the tests run.
cmake --build "$KIT" -j 4
