/*
 * Supplies the built-in drum model's bytes and size, or null and 0 when ZANTIC_HAS_BINARY_DATA is
 * off.
 */
#include "analysis/EmbeddedDrumModel.h"

#if ZANTIC_HAS_BINARY_DATA
 #include "ZanticBinaryData.h"
#endif

const void* EmbeddedDrumModel::getData() noexcept
{
   #if ZANTIC_HAS_BINARY_DATA
    return ZanticBinaryData::drum_model_onnx;
   #else
    return nullptr;
   #endif
}

size_t EmbeddedDrumModel::getSize() noexcept
{
   #if ZANTIC_HAS_BINARY_DATA
    return (size_t) ZanticBinaryData::drum_model_onnxSize;
   #else
    return 0;
   #endif
}
