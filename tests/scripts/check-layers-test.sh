#!/usr/bin/env bash
# Runs scripts/check-layers.sh on small source trees, one include each, and
# checks which ones it refuses.
set -uo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# expected outcome | file under src | its include line
while IFS='|' read -r expected file line; do
    tree="$work/case"
    rm -rf "$tree" && mkdir -p "$tree/$(dirname "$file")"
    printf '#pragma once\n%s\n' "$line" >"$tree/$file"
    if bash "$check" "$tree" </dev/null >/dev/null 2>&1; then outcome=pass; else outcome=fail; fi
    if [ "$outcome" != "$expected" ]; then
        echo "FAILED: $file with '$line': expected $expected, got $outcome"
        failures=$((failures + 1))
    fi
done <<'CASES'
pass|platform/store/A.h|#include "platform/system/Clock.h"
pass|platform/speech/A.cpp|#include "platform/audio/AudioDecoder.h"
pass|platform/system/A.cpp|#include "platform/system/Clock.h"
pass|models/A.h|#include "platform/system/AppError.h"
pass|services/A.cpp|#include "models/Recording.h"
pass|app/A.cpp|#include "services/AudioPlayer.h"
pass|services/A.cpp|// #include "app/QuorvelApp.h" is what a comment may say
fail|platform/files/A.h|#include "services/AudioPlayer.h"
fail|platform/store/A.cpp|#include <models/Recording.h>
fail|platform/system/A.h|#include "platform/store/DocumentStore.h"
fail|platform/system/A.h|  #  include "models/Theme.h"
fail|models/A.cpp|#include "services/TaskManager.h"
fail|models/A.cpp|#include "ai/OpenAIAPI.h"
fail|services/A.h|#include "app/QuorvelApp.h"
fail|ai/A.cpp|#include "app/QuorvelApp.h"
fail|transcription/A.cpp|#include "app/QuorvelApp.h"
fail|models/A.cpp|#include "../services/TaskManager.h"
pass|workflows/A.cpp|#include "ai/AIMessageService.h"
pass|workflows/A.cpp|#include "transcription/ChunkRun.h"
pass|workflows/A.cpp|#include "services/ChatRoomService.h"
pass|app/A.cpp|#include "workflows/RecordingWork.h"
fail|workflows/A.cpp|#include "app/AppServices.h"
fail|services/A.cpp|#include "workflows/RecordingWork.h"
fail|ai/A.h|#include "workflows/RecordingWork.h"
fail|transcription/A.cpp|#include "workflows/RecordingWork.h"
fail|models/A.cpp|#include "workflows/RecordingWork.h"
fail|platform/store/A.cpp|#include "workflows/RecordingWork.h"
CASES

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
