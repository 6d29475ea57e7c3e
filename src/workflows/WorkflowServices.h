#pragma once

namespace quorvel {

class ModelCoordinator;
class ModelPreferenceManager;
class ModelSettings;
class NotificationCenter;
class ObjectStorage;
class RecordingManager;
class RecordingMirror;
class SecretStore;
class TranscriptionSettings;
class UserService;

namespace store {
class DocumentStore;
}

// The services a recording's work uses, handed to it when it is made; each
// outlives every workflow (AppServices owns them).
struct WorkflowServices
{
    NotificationCenter &notifications;
    ModelPreferenceManager &modelPreferences;
    ModelSettings &modelSettings;
    ModelCoordinator &modelCoordinator;
    TranscriptionSettings &transcriptionSettings;
    UserService &users;
    RecordingManager &recordings;
    RecordingMirror &recordingMirror;
    store::DocumentStore &store;
    SecretStore &secrets;
    // The stored objects that go with the store.
    ObjectStorage &objects;
};

} // namespace quorvel
