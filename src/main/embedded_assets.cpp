#include "framework/bundle.h"

// The blob that nuvel_embed_asset_blob links in (tools/bundle/blob.S.in), named per executable.
#define NUVEL_BLOB_NAME(name) NUVEL_BLOB_NAME_(name)
#define NUVEL_BLOB_NAME_(name) name
#define NUVEL_BLOB_END(name) NUVEL_BLOB_END_(name)
#define NUVEL_BLOB_END_(name) name##_end

extern "C" const std::byte NUVEL_BLOB_NAME(NUVEL_ASSETS_BLOB)[];
extern "C" const std::byte NUVEL_BLOB_END(NUVEL_ASSETS_BLOB)[];

namespace nuvel::fw {

const AssetBundle& AssetBundle::embedded() {
  static const AssetBundle bundle(
      {NUVEL_BLOB_NAME(NUVEL_ASSETS_BLOB), NUVEL_BLOB_END(NUVEL_ASSETS_BLOB)});
  return bundle;
}

}  // namespace nuvel::fw
