/** The "支持物种" page; mounted only while its page is chosen. */
export function SpeciesCataloguePage() {
  return <div>支持物种</div>;
}
