#pragma once

#include <memory>

namespace qv {

// The tie between the objects of one cached tree snapshot and the cache that
// lends them to a page. The first change to any object of the snapshot
// detaches the lease: the cache forgets the snapshot (the next load reads
// the store again) and the objects become the page's own, so what the page
// changed is never seen by another page.
class SnapshotLease {
public:
    virtual ~SnapshotLease() = default;
    bool detached() const { return detached_; }
    void detach() {
        if (detached_) return;
        detached_ = true;
        onDetach();
    }

protected:
    virtual void onDetach() = 0;

private:
    bool detached_ = false;
};

// Base of the model classes that a cached snapshot is made of. Every member
// that changes the object calls beforeChange() first.
class SnapshotPart {
public:
    const std::shared_ptr<SnapshotLease>& snapshotLease() const { return lease_; }
    void joinSnapshot(const std::shared_ptr<SnapshotLease>& lease) const { lease_ = lease; }

protected:
    void beforeChange() const {
        if (lease_ && !lease_->detached()) lease_->detach();
    }

private:
    mutable std::shared_ptr<SnapshotLease> lease_;
};

}  // namespace qv
