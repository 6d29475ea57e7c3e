#!/usr/bin/env bash
# Runs scripts/check-layers.sh on small source trees, one include each, and
# checks which ones it refuses.
set -uo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# case <expected: pass|fail> <file under src> <include line>
case_() {
    local expected="$1" file="$2" line="$3" tree="$work/case" outcome
    rm -rf "$tree" && mkdir -p "$tree/$(dirname "$file")"
    printf '#pragma once\n%s\n' "$line" >"$tree/$file"
    if bash "$check" "$tree" >/dev/null 2>&1; then outcome=pass; else outcome=fail; fi
    if [ "$outcome" != "$expected" ]; then
        echo "FAILED: $file with '$line': expected $expected, got $outcome"
        failures=$((failures + 1))
    fi
}

case_ pass platform/store/A.h      '#include "platform/system/Clock.h"'
case_ pass platform/speech/A.cpp   '#include "platform/audio/AudioDecoder.h"'
case_ pass platform/system/A.cpp   '#include "platform/system/Clock.h"'
case_ pass models/A.h              '#include "platform/system/AppError.h"'
case_ pass services/A.cpp          '#include "models/Recording.h"'
case_ pass app/A.cpp               '#include "services/AudioPlayer.h"'
case_ pass services/A.cpp          '// #include "app/QuorvelApp.h" is what a comment may say'
case_ fail platform/files/A.h      '#include "services/AudioPlayer.h"'
case_ fail platform/store/A.cpp    '#include <models/Recording.h>'
case_ fail platform/system/A.h     '#include "platform/store/DocumentStore.h"'
case_ fail platform/system/A.h     '  #  include "models/Theme.h"'
case_ fail models/A.cpp            '#include "services/TaskManager.h"'
case_ fail models/A.cpp            '#include "ai/OpenAIAPI.h"'
case_ fail services/A.h            '#include "app/QuorvelApp.h"'
case_ fail ai/A.cpp                '#include "app/QuorvelApp.h"'
case_ fail transcription/A.cpp     '#include "app/QuorvelApp.h"'
case_ fail models/A.cpp            '#include "../services/TaskManager.h"'

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
