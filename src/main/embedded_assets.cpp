#include "framework/bundle.h"

// The blob that nuvel_embed_asset_blob links in (tools/bundle/blob.S.in).
extern "C" const std::byte nuvel_assets_blob[];
extern "C" const std::byte nuvel_assets_blob_end[];

namespace nuvel::fw {

const AssetBundle& AssetBundle::embedded() {
  static const AssetBundle bundle({nuvel_assets_blob, nuvel_assets_blob_end});
  return bundle;
}

}  // namespace nuvel::fw
