// Turns the declarations of VCL_PUBLISHED into a class's published table. Part of
// vcl/typinfo.h, which includes it after the declarations it builds on; not for inclusion on its
// own.
#pragma once

namespace vcl::detail {
template <class T, class G, class S, class P>
void AddDecl(TPublishedTable& t, const TPropDecl<G, S, P>& d) {
  t.Props.push_back(d.template Build<T>());
}
template <class T, class C, class R, class... A>
void AddDecl(TPublishedTable& t, const TMethodDecl<C, R, A...>& d) {
  auto fn = d.fn;
  t.Methods.push_back({d.name, [fn](TObject* inst) -> std::any {
                         C* self = static_cast<C*>(static_cast<T*>(inst));
                         return std::function<R(A...)>([self, fn](A... args) {
                           return (self->*fn)(std::forward<A>(args)...);
                         });
                       }});
}
template <class T, class C, class P>
void AddDecl(TPublishedTable& t, const TFieldDecl<C, P>& d) {
  auto field = d.field;
  t.Fields.push_back({d.name, P::StaticClass(),
                      [field](TObject* inst, TObject* value) {
                        static_cast<C*>(static_cast<T*>(inst))->*field = dynamic_cast<P*>(value);
                      },
                      [field](const TObject* inst) -> TObject* {
                        return static_cast<const C*>(static_cast<const T*>(inst))->*field;
                      }});
}
template <class T, class... D>
TPublishedTable MakeTable(const D&... decls) {
  TPublishedTable table;
  (AddDecl<T>(table, decls), ...);
  return table;
}
}  // namespace vcl::detail
