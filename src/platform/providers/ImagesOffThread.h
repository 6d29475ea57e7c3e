#pragma once

#include "platform/system/OffThread.h"

#include <QImage>
#include <QList>

#include <optional>
#include <type_traits>

namespace quorvel {

// Encodes each image with `encode` (const QImage & -> std::optional<T>) on
// the thread pool, so that the caller's thread never waits for an encoder; the
// task gives the results that exist, in the images' order. The images are
// shared with the pool, not copied.
template<typename Encode>
auto encodeImagesOffThread(QList<QImage> images, Encode encode)
{
    using Encoded = typename std::invoke_result_t<const Encode &, const QImage &>::value_type;
    return runOffThread([images = std::move(images), encode = std::move(encode)] {
        QList<Encoded> encoded;
        for (const QImage &image : images) {
            if (std::optional<Encoded> result = encode(image))
                encoded.append(std::move(*result));
        }
        return encoded;
    });
}

} // namespace quorvel
