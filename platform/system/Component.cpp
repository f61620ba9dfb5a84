/*
 * Keeps the ownership tree of components: each component lists the ones it owns, and inserting a
 * component under a new owner first takes it out of its previous one. Names must be identifiers
 * and unique among one owner's components, compared with cp1252 case folding. On destruction a
 * component first tells every component linked to it by FreeNotification and unlinks both sides,
 * then frees or unlists its owned components, and finally leaves its own owner.
 */
#include "platform/system/Component.h"

#include <algorithm>
#include <iterator>

#include "platform/system/Exceptions.h"

// Only ASCII letters count, so a name with an accented cp1252 letter is refused.
bool IsValidIdent(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

TComponent::TComponent(TComponent* owner) : TComponent(owner, true) {}

TComponent::TComponent(TComponent* owner, bool ownerFrees) : ownerFrees_(ownerFrees) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Iterates a copy, because each step edits the partner's list and a Notification handler may
  // call RemoveFreeNotification on this one.
  for (TComponent* c : std::vector<TComponent*>(freeNotifies_)) {
    c->Notification(this, opRemove);
    auto& l = c->freeNotifies_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  freeNotifies_.clear();
  FreeComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::FreeComponents() {
  // Owned components go last-created first; the listed ones only leave the
  // list (their parent widget frees them).
  while (!components_.empty()) {
    TComponent* c = components_.back();
    RemoveComponent(c);
    if (c->ownerFrees_) delete c;
  }
}

void TComponent::SetName(const AnsiString& name) {
  // Setting the same name again does nothing and skips the checks; an empty name is accepted
  // without any check.
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name)) throw EComponentError(FormatMessage(SysMessages::InvalidName, name));
  if (!name.empty() && owner_) {
    TComponent* other = owner_->FindComponent(name);
    if (other && other != this) throw EComponentError(FormatMessage(SysMessages::DuplicateName, name));
  }
  name_ = name;
}

TComponent* TComponent::Components(int i) const {
  if (i < 0 || i >= ComponentCount()) ThrowListIndexError(i);
  return components_[size_t(i)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (AnsiSameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
  // Inserting under the current owner does nothing, so no second opInsert is sent.
  if (!c || c->owner_ == this) return;
  if (c->owner_) c->owner_->RemoveComponent(c);
  if (!c->name_.empty() && FindComponent(c->name_))
    throw EComponentError(FormatMessage(SysMessages::DuplicateName, c->name_));
  components_.push_back(c);
  c->owner_ = this;
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  // Searched from the end: components mostly go in the reverse order of
  // their making, so an owner of thousands finds each at once.
  auto find = [this, c] { return std::find(components_.rbegin(), components_.rend(), c); };
  if (find() == components_.rend()) return;
  Notification(c, opRemove);
  // Searched again after Notification, because the handler may already have removed c from the
  // list.
  const auto it = find();
  if (it != components_.rend()) components_.erase(std::next(it).base());
  c->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  // The link goes both ways and is never added twice, so whichever side is destroyed first can
  // tell the other.
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), c) == freeNotifies_.end()) freeNotifies_.push_back(c);
  if (std::find(c->freeNotifies_.begin(), c->freeNotifies_.end(), this) == c->freeNotifies_.end())
    c->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  if (!c) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), c), freeNotifies_.end());
  c->freeNotifies_.erase(std::remove(c->freeNotifies_.begin(), c->freeNotifies_.end(), this), c->freeNotifies_.end());
}
