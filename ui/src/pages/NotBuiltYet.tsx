import { PageHead } from '../components/PageHead';

// What a route shows while its page is not part of this build: its title and a plain notice.
export function NotBuiltYet({ title }: { title: string }) {
  return (
    <section class="page">
      <PageHead title={title} description="This page isn’t part of this build of Quorvane yet." />
    </section>
  );
}
