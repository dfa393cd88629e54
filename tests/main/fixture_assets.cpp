/*
 * Wraps the linked-in bytes between two symbols as one bundle, built on first use.
 */
#include "fixture_assets.h"

extern "C" const std::byte nuvel_fixture_blob[];
extern "C" const std::byte nuvel_fixture_blob_end[];

namespace nuvel::testing {

const fw::AssetBundle& fixture_bundle() {
  static const fw::AssetBundle bundle({nuvel_fixture_blob, nuvel_fixture_blob_end});
  return bundle;
}

}  // namespace nuvel::testing
