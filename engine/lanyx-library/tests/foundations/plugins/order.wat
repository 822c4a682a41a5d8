;; Function exports declared as b, a, c, next to a table and a global.
(module
  (memory (export "memory") 1)
  (table (export "table") 1 funcref)
  (global (export "g") i32 (i32.const 0))
  (func (export "b") (result i32) (i32.const 0))
  (func (export "a") (result i32) (i32.const 0))
  (func (export "c") (result i32) (i32.const 0)))
