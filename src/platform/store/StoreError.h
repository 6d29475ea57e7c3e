#pragma once

#include "platform/system/AppError.h"

namespace quorvel::store {

// The errors of the document store: AppErrors of the domain "DocumentStore"
// whose codes follow the usual codes of hosted document databases, so that
// code written against one reads the same against the other.
class StoreError
{
public:
    enum Code {
        InvalidArgument = 3,
        DeadlineExceeded = 4,
        NotFound = 5,
        AlreadyExists = 6,
        PermissionDenied = 7,
        Internal = 13,
        Unavailable = 14,
        DataLoss = 15,
        Unauthenticated = 16,
    };

    static QString domain();

    static AppError invalidArgument(const QString &description);
    static AppError notFound(const QString &description);
    static AppError alreadyExists(const QString &description);
    static AppError deadlineExceeded(const QString &description);
    static AppError permissionDenied();
    static AppError internal(const QString &description);
    static AppError unavailable(const QString &description);
    // The embedded store's file is locked by another connection beyond the
    // busy timeout (unavailable: it will be free again).
    static AppError fileInUse(const QString &reason);
    static bool isFileInUse(const AppError &error);
    static AppError dataLoss(const QString &description);
    // The server refused the login (a wrong password, or a login that was ended).
    static AppError unauthenticated(const QString &description);

    static bool is(const AppError &error, Code code);
    // A failure of the way to the store rather than of the request: the
    // server away or silent, busy past its time limit, or this computer's
    // login refused. The same request may succeed later.
    static bool isPassing(const AppError &error);
};

} // namespace quorvel::store
