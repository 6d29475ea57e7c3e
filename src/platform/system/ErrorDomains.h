#pragma once

#include <QString>

// The domains of the application's errors (AppError::domain), each named once.
// They are stored with failures and compared by the code that tells one
// failure from another, so a text never changes once it has shipped.
namespace quorvel::errorDomain {

// platform
inline constexpr QLatin1StringView audioDecoder{"AudioDecoder"};
inline constexpr QLatin1StringView audioExportSession{"AudioExportSession"};
inline constexpr QLatin1StringView audioRecorder{"AudioRecorder"};
inline constexpr QLatin1StringView auth{"AuthErrorDomain"};
inline constexpr QLatin1StringView calendarStore{"CalendarStore"};
inline constexpr QLatin1StringView documentStore{"DocumentStore"};
inline constexpr QLatin1StringView fileManager{"FileManager"};
inline constexpr QLatin1StringView objectStorage{"ObjectStorageErrorDomain"};
inline constexpr QLatin1StringView qrCode{"QrCode"};
inline constexpr QLatin1StringView providerSettings{"ProviderSettings"};
inline constexpr QLatin1StringView speechEngine{"SpeechEngine"};
inline constexpr QLatin1StringView syncFolder{"SyncFolder"};
inline constexpr QLatin1StringView timeStretcher{"TimeStretcher"};

// models and transcription
inline constexpr QLatin1StringView documentDecoding{"DocumentDecoding"};
inline constexpr QLatin1StringView modelCacheMetadata{"ModelCacheMetadata"};

// ai
inline constexpr QLatin1StringView fileSystem{"FileSystem"};
inline constexpr QLatin1StringView groqAPI{"GroqAPI"};
inline constexpr QLatin1StringView modelPreferenceManager{"ModelPreferenceManager"};
inline constexpr QLatin1StringView openAIAPI{"OpenAIAPI"};
inline constexpr QLatin1StringView titleGeneration{"TitleGeneration"};

// services and app
inline constexpr QLatin1StringView actionItem{"ActionItemError"};
inline constexpr QLatin1StringView authService{"AuthService"};
inline constexpr QLatin1StringView calendarExport{"CalendarExport"};
inline constexpr QLatin1StringView chatService{"ChatService"};
inline constexpr QLatin1StringView contactService{"ContactService"};
inline constexpr QLatin1StringView documentManager{"DocumentManager"};
inline constexpr QLatin1StringView documentProcessingService{"DocumentProcessingService"};
inline constexpr QLatin1StringView recordingChatRooms{"RecordingChatRooms"};
inline constexpr QLatin1StringView recordingDetailViewModel{"RecordingDetailViewModel"};
inline constexpr QLatin1StringView recordingManager{"RecordingManager"};
inline constexpr QLatin1StringView resampling{"AudioResamplingService.ResamplingError"};

} // namespace quorvel::errorDomain
