-- comment
(* nested (* comment *) *) set x to 1 + ¬
  2 # end
count of "héllo" div 2 mod 3
