#pragma once

#include "framework/bundle.h"

namespace nuvel::testing {

// fixtures/bundle, packed by nuvel-bundle-pack and linked in with .incbin as the real bundle is.
const fw::AssetBundle& fixture_bundle();

}  // namespace nuvel::testing
