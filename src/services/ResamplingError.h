#pragma once

#include "platform/system/AppError.h"

#include "platform/system/ErrorDomains.h"

namespace quorvel {

// The errors of AudioResamplingService, as AppError with the domain
// "AudioResamplingService.ResamplingError" and the case's position as code.
class ResamplingError
{
public:
    static constexpr QLatin1StringView domain = quorvel::errorDomain::resampling;
    enum Code { exportFailedCode = 0, failedToCreateAssetCode = 1, failedToCreateExportSessionCode = 2 };

    // The export ran but gave no usable smaller file; `reason` says why.
    static AppError exportFailed(const QString &reason);
    // The recording's audio file is missing before resampling starts.
    static AppError failedToCreateAsset();
    // No export can be made for the input with the requested settings.
    static AppError failedToCreateExportSession();
};

} // namespace quorvel
