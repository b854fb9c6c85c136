#pragma once
// This installation's signing identity: its key from the credential store (made and kept there on
// first use), its OS user and computer. Without a credential store that answers it holds no key, and
// nothing is signed.
#include <memory>

#include "proof/Identity.h"

std::shared_ptr<const proof::Identity> installationIdentity();
