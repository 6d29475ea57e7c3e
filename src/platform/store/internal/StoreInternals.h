#pragma once

// Included first by every header in this folder: they are the document
// store's own, built only by its target, its tests and the object storage's
// server backend (which shares its server connections), which define
// QUORVEL_STORE_INTERNALS. Other code outside the store uses its public headers.
#ifndef QUORVEL_STORE_INTERNALS
#error "This header is internal to the document store: include the public headers of platform/store instead."
#endif
