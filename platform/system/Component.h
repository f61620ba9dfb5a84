// Components: objects that own other components and carry a name unique
// among their owner's components. Owned components are freed with their
// owner, last created first. A widget that its parent widget frees is only
// listed by its owner: found by name among its components, never freed by it.
#pragma once

#include <vector>

#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"

class TComponent;

enum TOperation { opInsert, opRemove };

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  // ownerFrees false: the owner lists the component but leaves freeing it to
  // someone else (a widget's parent widget).
  TComponent(TComponent* owner, bool ownerFrees);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const AnsiString& Name() const { return name_; }
  // Raises EComponentError when the name is not an identifier or another
  // component of the same owner already has it (letter case ignored).
  virtual void SetName(const AnsiString& name);

  int ComponentCount() const { return int(components_.size()); }
  TComponent* Components(int i) const;
  // Case-insensitive lookup among the owned components; nullptr when absent.
  TComponent* FindComponent(std::string_view name) const;

  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  // Told when a component joins or leaves this one's owned list, or when a
  // component this one asked about with FreeNotification goes away.
  virtual void Notification(TComponent* c, TOperation op) {}
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);

  // The class's own name, without the engine's conventions; for messages.
  virtual const char* ClassName() const { return "TComponent"; }

  // Tag the class library keeps for applications.
  long Tag = 0;

 protected:
  // Frees the owned components now, last created first, and takes the
  // listed ones off the list, as the destructor does: for a component whose
  // own parts must outlive them.
  void FreeComponents();

  // While a form is being built its components are named as stored without
  // the duplicate check; true between construction and the end of loading.
  bool loading_ = false;

 private:
  TComponent* owner_ = nullptr;
  AnsiString name_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  bool destroying_ = false;
  bool ownerFrees_ = true;
};

// An identifier: a letter or '_' first, then letters, digits or '_'.
bool IsValidIdent(std::string_view s);
