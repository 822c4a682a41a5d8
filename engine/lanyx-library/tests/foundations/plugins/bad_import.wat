;; Imports a function the host does not provide.
(module
  (import "env" "abort" (func))
  (memory (export "memory") 1))
